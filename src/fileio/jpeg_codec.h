// The JPEG codec: decoding to 8-bit RGBA and encoding from it.
#pragma once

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

// On failure the result is empty and `error` holds the reason. Reports by rows decoded (and, in
// a file of several scans, by bytes read first).
std::optional<RgbaImage> decode_jpeg(std::span<const uint8_t> bytes, std::string& error,
                                     ProgressSpan progress = {});
// The same, publishing into `rows` (unless null) each row of the returned buffer as it becomes
// final, from the top; on failure `rows` is withdrawn before the buffer is freed.
std::optional<RgbaImage> decode_jpeg(std::span<const uint8_t> bytes, std::string& error,
                                     ProgressSpan progress, RowPublication* rows);

// `image` must be non-empty with width * height * 4 bytes. False with `error` on failure.
// Reports by rows encoded.
bool encode_jpeg(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error,
                 ProgressSpan progress = {});

// Rows [y0, y1) of a picture being encoded: a pointer to the first of them, RGBA, rows
// width * 4 bytes apart, valid until the next call. Called with consecutive bands from the top.
using RowBands = std::function<const uint8_t*(uint32_t y0, uint32_t y1)>;

// The same encoding from a width x height picture handed over band by band, so the picture
// never has to exist whole. The same bytes as encode_jpeg of the same pixels. Reports by rows
// encoded (composing a band happens inside, so it is part of the same progress).
bool encode_jpeg_rows(uint32_t width, uint32_t height, const RowBands& rows,
                      std::vector<uint8_t>& out, std::string& error, ProgressSpan progress = {});

// Rows per band encode_jpeg_rows asks for (the last band may be shorter).
inline constexpr uint32_t kJpegBandRows = 16;

}  // namespace pixveil
