// The BMP codec: decoding to 8-bit RGBA and encoding from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editing/rgba_image.h"
#include "fileio/picture_metadata.h"

namespace pixveil {

// On failure the result is empty and `error` holds the reason.
std::optional<RgbaImage> decode_bmp(std::span<const uint8_t> bytes, std::string& error);

// `image` must be non-empty with width * height * 4 bytes; the header states `metadata`'s
// density in pixels per metre when it has a unit (a BMP file has no place for a profile that
// the usual readers take). False with `error` on failure.
bool encode_bmp(const RgbaImage& image, const EncoderMetadata& metadata, std::vector<uint8_t>& out,
                std::string& error);

// The density a BMP file's header states in pixels per metre; nothing when it states none.
std::optional<Resolution> bmp_resolution(std::span<const uint8_t> bytes);

}  // namespace pixveil
