// Opening a picture: the dialog, decoding, and installing it as the picture being edited.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editing/rgba_image.h"

namespace pixveil {

struct AppState;
class FileDialog;

// A file read and decoded as opening it does: the picture turned upright by its orientation
// tag, and the PNG metadata chunks that saves carry over.
struct LoadedPicture {
    RgbaImage picture;
    std::vector<std::vector<uint8_t>> metadata_chunks;
};

// Reads and decodes `path` exactly as opening it does, without touching any state. On failure
// the result is empty and `error` holds the description an open would show.
std::optional<LoadedPicture> load_picture_file(const std::filesystem::path& path,
                                               std::string& error);

// Shows the open dialog and opens the chosen file. A cancelled dialog changes nothing.
void open_image(AppState& state, FileDialog& dialogs);

// Opens `path` exactly as if it had been chosen in the open dialog (also used for drops).
void open_image_file(AppState& state, const std::filesystem::path& path);

// Makes `picture` the one being edited, with every change a successful open makes except the
// file fields and the metadata chunks, which are the caller's: a blank edit layer of its size,
// a fresh history, zoom 1, the view and any unfinished gesture reset, the display texture
// released (the canvas builds a new one), the status line cleared; edit_generation goes up.
// The blank layer is allocated before anything changes: when memory for it runs out, false is
// returned and the state is as it was. `picture` must hold width x height x 4 bytes.
[[nodiscard]] bool install_picture(AppState& state, RgbaImage picture);

}  // namespace pixveil
