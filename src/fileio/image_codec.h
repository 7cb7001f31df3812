// Decoding and encoding pictures in memory, the format chosen by file-name extension.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editing/rgba_image.h"
#include "fileio/picture_metadata.h"
#include "fileio/progress_sink.h"
#include "fileio/row_publication.h"

namespace pixveil {

// Whether an encoder writes the alpha byte or drops it (then the file shows the picture as opaque).
enum class AlphaChannel { Kept, Dropped };

// The largest decoded picture accepted: width * height * 4 bytes.
inline constexpr uint64_t kMaxDecodedBytes = uint64_t(512) << 20;

// `extension` is without the dot; ASCII case is ignored. On failure the result is empty and
// `error` holds a readable description. Decoders that can tell how far they have come report
// into `progress` (JPEG, PNG, WebP, TIFF, HEIF grids); the others report nothing.
// With `rows`, the decoders that write their rows from the top into the buffer they return
// (JPEG; PNG not interlaced) publish each row there once it is final; for the others `rows`
// is withdrawn at once, as it is on a failed decode.
std::optional<RgbaImage> decode_image(std::span<const uint8_t> bytes, std::string_view extension,
                                      std::string& error, ProgressSpan progress = {},
                                      RowPublication* rows = nullptr);

// Encodes `image` into the format named by `extension`. Returns false and sets `error` when the
// format is unknown, cannot be written, or the encoder fails. JPEG, PNG, WebP and TIFF report
// into `progress`; the bytes are the same with or without it. The encoders that write colour
// or density themselves (TIFF, AVIF, BMP) write `metadata`'s; the others ignore it (for PNG,
// JPEG and WebP the save adds it to the encoded stream).
bool encode_image(const RgbaImage& image, std::string_view extension, std::vector<uint8_t>& out,
                  std::string& error, ProgressSpan progress = {},
                  const EncoderMetadata& metadata = {});

// What the encoder for `extension` does with the alpha byte. An extension without an encoder
// gives Kept: nothing is written for it anyway.
AlphaChannel encoder_alpha_channel(std::string_view extension);

}  // namespace pixveil
