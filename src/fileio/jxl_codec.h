// JPEG XL over libjxl: decoding to 8-bit RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "editing/rgba_image.h"

namespace pixveil {

// Decodes the first (for an animation: the first shown) frame of a JPEG XL file, bare
// codestream or container, with the file's orientation applied and alpha unpremultiplied. The
// size is checked against kMaxDecodedBytes from the header before the picture is allocated.
// On failure the result is empty and `error` holds the reason.
std::optional<RgbaImage> decode_jxl(std::span<const uint8_t> bytes, std::string& error);

}  // namespace pixveil
