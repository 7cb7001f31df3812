// The PNG codec: decoding to 8-bit RGBA and encoding from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editing/rgba_image.h"
#include "fileio/progress_sink.h"
#include "fileio/row_publication.h"

namespace pixveil {

// On failure the result is empty and `error` holds the reason. Reports by rows decoded; an
// interlaced file only at its end.
std::optional<RgbaImage> decode_png(std::span<const uint8_t> bytes, std::string& error,
                                    ProgressSpan progress = {});
// The same, publishing into `rows` (unless null) each row of the returned buffer as it becomes
// final, from the top, when the file is not interlaced (for an interlaced one it is withdrawn
// at once); on failure `rows` is withdrawn before the buffer is freed.
std::optional<RgbaImage> decode_png(std::span<const uint8_t> bytes, std::string& error,
                                    ProgressSpan progress, RowPublication* rows);

// How the encoder splits its work; the file depends on `band_bytes` alone.
struct PngEncodeOptions {
    unsigned threads = 0;   // 0: one per usable core
    size_t band_bytes = 0;  // filtered bytes per band deflated on its own; 0: the built-in size
};

// `image` must have width * height * 4 bytes. False with `error` on failure (a picture without
// pixels, or one larger than PNG allows). Reports by bands deflated.
bool encode_png(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error,
                ProgressSpan progress = {});
bool encode_png(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error,
                const PngEncodeOptions& options, ProgressSpan progress = {});

// Rows [y0, y1) of the picture to encode, rows width * 4 bytes apart: a pointer to where they
// already lie, or to `scratch` after making them there (resized as needed). Called on several
// threads at once, each with a scratch of its own that it keeps from one call to the next.
using PngRowSource =
    std::function<const uint8_t*(uint32_t y0, uint32_t y1, std::vector<uint8_t>& scratch)>;

// The same file from a picture handed over by rows: each band asks for its own rows and those
// it filters before them, so the picture need never exist whole. The same bytes as encode_png
// on the picture the rows make up.
bool encode_png_rows(uint32_t width, uint32_t height, const PngRowSource& rows,
                     std::vector<uint8_t>& out, std::string& error,
                     const PngEncodeOptions& options = {}, ProgressSpan progress = {});

}  // namespace pixveil
