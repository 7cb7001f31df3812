// The HEIF family over libheif: HEIC/HEIF and AVIF decoding to 8-bit RGBA, AVIF encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editing/rgba_image.h"

namespace pixveil {

// Decodes the primary picture of a HEIF container (HEVC-coded HEIC, AV1-coded AVIF, or any
// other coding libheif has a decoder for), with the container's rotation, mirroring and crop
// applied. The size is checked against kMaxDecodedBytes before anything is decoded. On failure
// the result is empty and `error` holds the reason.
std::optional<RgbaImage> decode_heif(std::span<const uint8_t> bytes, std::string& error);

// Encodes `image` (non-empty, width * height * 4 bytes) as AVIF, with alpha when any pixel is
// not opaque. False with `error` when no AV1 encoder is available or encoding fails.
bool encode_avif(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error);

}  // namespace pixveil
