// Which of the opened file's metadata chunks go into a saved PNG file, and how.
#pragma once

#include <cstdint>
#include <vector>

namespace pixveil {

// The carried chunks as they go into a saved file. Embedded thumbnails show the picture as it
// was before editing, so an eXIf chunk and an XMP packet lose theirs, and the Exif orientation
// is reset (the pixels were turned upright when opened); every other chunk goes as stored.
std::vector<std::vector<uint8_t>> chunks_for_saved_png(
    const std::vector<std::vector<uint8_t>>& stored);

}  // namespace pixveil
