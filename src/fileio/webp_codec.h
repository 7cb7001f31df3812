// The WebP codec: decoding to 8-bit RGBA and encoding from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editing/rgba_image.h"
#include "fileio/progress_sink.h"

namespace pixveil {

// On failure the result is empty and `error` holds the reason. A still picture reports by rows
// decoded (it is then fed to the decoder piece by piece); an animation's first frame reports
// nothing until it is done.
std::optional<RgbaImage> decode_webp(std::span<const uint8_t> bytes, std::string& error,
                                     ProgressSpan progress = {});

// `image` must be non-empty with width * height * 4 bytes. False with `error` on failure.
// Reports as the encoder tells its progress.
bool encode_webp(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error,
                 ProgressSpan progress = {});

}  // namespace pixveil
