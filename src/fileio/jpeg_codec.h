// The JPEG codec: decoding to 8-bit RGBA and encoding from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editing/rgba_image.h"
#include "fileio/progress_sink.h"

namespace pixveil {

// On failure the result is empty and `error` holds the reason. Reports by rows decoded (and, in
// a file of several scans, by bytes read first).
std::optional<RgbaImage> decode_jpeg(std::span<const uint8_t> bytes, std::string& error,
                                     ProgressSpan progress = {});

// `image` must be non-empty with width * height * 4 bytes. False with `error` on failure.
// Reports by rows encoded.
bool encode_jpeg(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error,
                 ProgressSpan progress = {});

}  // namespace pixveil
