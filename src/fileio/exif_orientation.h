// The Exif Orientation tag: finding it in a file's bytes, turning decoded pixels the right way up,
// and resetting it in an Exif block that is written out again with pixels already turned.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "editing/rgba_image.h"

namespace pixveil {

// The Orientation tag (274) of IFD0, as stored by cameras and phones.
enum class ExifOrientation : int {
    TopLeft = 1,      // as stored
    TopRight = 2,     // mirrored left to right
    BottomRight = 3,  // turned by 180 degrees
    BottomLeft = 4,   // mirrored top to bottom
    LeftTop = 5,      // mirrored along the top-left to bottom-right diagonal (transposed)
    RightTop = 6,     // to be turned 90 degrees clockwise for display
    RightBottom = 7,  // mirrored along the other diagonal (transversed)
    LeftBottom = 8,   // to be turned 90 degrees counter-clockwise for display
};

// Reads the Orientation of IFD0 from a TIFF structure (an Exif block, or a whole TIFF file),
// in either byte order, classic or BigTIFF. A leading "Exif\0\0" is skipped. Returns 1 when the
// block is damaged, has no Orientation, or holds a value outside 1..8. Every offset is checked
// against the block's size and only IFD0 is visited, so no input can loop or read outside it.
int read_exif_orientation(std::span<const uint8_t> exif);

// The same, but nothing when the block has no readable Orientation of 1 to 8, so that a caller
// can look for the orientation elsewhere.
std::optional<int> read_exif_orientation_tag(std::span<const uint8_t> exif);

// Finds the Orientation that applies to a whole file, the container chosen by `extension`
// (without the dot, ASCII case ignored): JPEG ("jpg", "jpeg") from its APP1 "Exif" segment,
// PNG from its "eXIf" chunk, WebP from its "EXIF" chunk, TIFF ("tif", "tiff") from the file's
// own IFD0. Any other extension, and any file without a readable tag, gives 1.
int find_exif_orientation(std::span<const uint8_t> file, std::string_view extension);

// Turns a decoded picture so that it shows as a viewer honouring `orientation` would show it.
// 1 and values outside 1..8 give the picture unchanged; 5 to 8 swap width and height.
RgbaImage apply_exif_orientation(RgbaImage image, int orientation);

// A copy of an Exif block whose IFD0 Orientation, if present, is set to 1: for pixels that were
// turned on open and are written with the block again. Everything else stays byte for byte,
// also a block that cannot be read.
std::vector<uint8_t> exif_with_orientation_reset(std::span<const uint8_t> exif);

// The same for a whole PNG "eXIf" chunk (length, type, data, CRC): the data patched as above
// and the CRC recomputed when anything changed. Any other chunk comes back unchanged.
std::vector<uint8_t> png_exif_chunk_with_orientation_reset(std::span<const uint8_t> chunk);

}  // namespace pixveil
