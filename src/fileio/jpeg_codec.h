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

// Rows [y0, y1) of a picture being encoded, RGBA, rows width * 4 bytes apart: a pointer to
// where they already lie, or to `scratch` after making them there (resized as needed), valid
// until the next call with the same scratch. At most kJpegBandRows rows a call. Called on
// several threads at once, each with a scratch of its own that it keeps from one call to the
// next.
using JpegRowSource =
    std::function<const uint8_t*(uint32_t y0, uint32_t y1, std::vector<uint8_t>& scratch)>;

// The same encoding from a width x height picture handed over band by band, so the picture
// never has to exist whole. The same bytes as encode_jpeg of the same pixels. Reports by rows
// encoded (composing a band happens inside, so it is part of the same progress), from the
// threads that encode them. Large pictures are encoded on the usable cores (usable_cores.h);
// the bytes never depend on how many there are.
bool encode_jpeg_rows(uint32_t width, uint32_t height, const JpegRowSource& rows,
                      std::vector<uint8_t>& out, std::string& error, ProgressSpan progress = {});

// Rows per call of the row source (the last call of a band may ask for fewer).
inline constexpr uint32_t kJpegBandRows = 16;

// How the encoder splits a picture into horizontal bands that are encoded side by side and
// joined into one baseline scan with a restart marker between every two of them: byte for byte
// the file libjpeg writes in one pass with that restart interval, which decodes to the same
// pixels as the file without restarts. Laid out by the picture's size alone, so that the file is
// the same whatever the number of threads. One band: a plain scan without restart markers.
struct JpegBands {
    uint32_t rows = 0;              // pixel rows per band, whole MCU rows; the last may be fewer
    uint32_t count = 1;             // bands
    uint32_t restart_interval = 0;  // MCUs per band, at most 65535; 0 with one band
};
JpegBands jpeg_bands(uint32_t width, uint32_t height);

}  // namespace pixveil
