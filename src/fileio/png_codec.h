// The PNG codec: decoding to 8-bit RGBA and encoding from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editing/rgba_image.h"

namespace pixveil {

// On failure the result is empty and `error` holds the reason.
std::optional<RgbaImage> decode_png(std::span<const uint8_t> bytes, std::string& error);

// How the encoder splits its work; the file depends on `band_bytes` alone.
struct PngEncodeOptions {
    unsigned threads = 0;   // 0: one per usable core
    size_t band_bytes = 0;  // filtered bytes per band deflated on its own; 0: the built-in size
};

// `image` must have width * height * 4 bytes. False with `error` on failure (a picture without
// pixels, or one larger than PNG allows).
bool encode_png(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error);
bool encode_png(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error,
                const PngEncodeOptions& options);

}  // namespace pixveil
