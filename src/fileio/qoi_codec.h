// The QOI codec: decoding to 8-bit RGBA and encoding from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editing/rgba_image.h"

namespace pixveil {

// On failure the result is empty and `error` holds the reason.
std::optional<RgbaImage> decode_qoi(std::span<const uint8_t> bytes, std::string& error);

// `image` must be non-empty with width * height * 4 bytes. False with `error` on failure.
bool encode_qoi(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error);

}  // namespace pixveil
