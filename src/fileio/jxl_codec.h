// JPEG XL over libjxl: decoding to 8-bit RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "editing/rgba_image.h"
#include "fileio/picture_metadata.h"

namespace pixveil {

// Decodes the first (for an animation: the first shown) frame of a JPEG XL file, bare
// codestream or container, with the file's orientation applied and alpha unpremultiplied. The
// size is checked against kMaxDecodedBytes from the header before the picture is allocated.
// On failure the result is empty and `error` holds the reason.
std::optional<RgbaImage> decode_jxl(std::span<const uint8_t> bytes, std::string& error);

// Fills `out` with the ICC profile of the pixels the decoder gives (none when they are plain
// sRGB), and from the container's boxes the density of an Exif box. Any box that is neither
// part of the picture nor an Exif box stating only a density sets has_other, as does the JPEG
// reconstruction box, which holds the original JPEG file's segments.
void capture_jxl_metadata(std::span<const uint8_t> bytes, PictureMetadata& out);

}  // namespace pixveil
