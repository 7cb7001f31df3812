// Opening a picture: the dialog, decoding, and installing it as the picture being edited.
#pragma once

#include <filesystem>

namespace pixveil {

struct AppState;
class FileDialog;

// Shows the open dialog and opens the chosen file. A cancelled dialog changes nothing.
void open_image(AppState& state, FileDialog& dialogs);

// Opens `path` exactly as if it had been chosen in the open dialog (also used for drops).
void open_image_file(AppState& state, const std::filesystem::path& path);

}  // namespace pixveil
