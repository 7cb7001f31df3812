// Saving the composed picture to a file named in the save dialog.
#pragma once

namespace pixveil {

struct AppState;
class FileDialog;

void save_image(AppState& state, FileDialog& dialogs);

}  // namespace pixveil
