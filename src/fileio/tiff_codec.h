// The TIFF codec: decoding to 8-bit RGBA and encoding from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editing/rgba_image.h"
#include "fileio/picture_metadata.h"
#include "fileio/progress_sink.h"

namespace pixveil {

// On failure the result is empty and `error` holds the reason. Reports per strip or tile read;
// layouts read through libtiff's RGBA interface (palettes, CMYK, separate planes...) only at
// the end.
std::optional<RgbaImage> decode_tiff(std::span<const uint8_t> bytes, std::string& error,
                                     ProgressSpan progress = {});

// `image` must be non-empty with width * height * 4 bytes; the file also gets `metadata`'s
// ICC profile and density, and Orientation 1. False with `error` on failure. Reports per strip
// written.
bool encode_tiff(const RgbaImage& image, const EncoderMetadata& metadata, std::vector<uint8_t>& out,
                 std::string& error, ProgressSpan progress = {});

}  // namespace pixveil
