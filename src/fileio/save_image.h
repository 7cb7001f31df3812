// Saving the composed picture to a file named in the save dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pixveil {

struct AppState;
class FileDialog;

void save_image(AppState& state, FileDialog& dialogs);

// The bytes a save writes for a file with `extension` (without the dot): the composed picture
// in that format, and for PNG the opened file's metadata chunks without thumbnails of the
// unedited picture. Needs an open picture. On failure `error` holds the encoder's description.
std::optional<std::vector<uint8_t>> encode_for_saving(const AppState& state,
                                                      const std::string& extension,
                                                      std::string& error);

}  // namespace pixveil
