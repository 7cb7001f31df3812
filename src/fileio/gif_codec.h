// The GIF codec: decoding to 8-bit RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "editing/rgba_image.h"

namespace pixveil {

// On failure the result is empty and `error` holds the reason.
std::optional<RgbaImage> decode_gif(std::span<const uint8_t> bytes, std::string& error);

}  // namespace pixveil
