// Decoding and encoding pictures in memory, the format chosen by file-name extension.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editing/rgba_image.h"

namespace pixveil {

// Whether an encoder writes the alpha byte or drops it (then the file shows the picture as opaque).
enum class AlphaChannel { Kept, Dropped };

// The largest decoded picture accepted: width * height * 4 bytes.
inline constexpr uint64_t kMaxDecodedBytes = uint64_t(512) << 20;

// `extension` is without the dot; ASCII case is ignored. On failure the result is empty and
// `error` holds a readable description.
std::optional<RgbaImage> decode_image(std::span<const uint8_t> bytes, std::string_view extension,
                                      std::string& error);

// Encodes `image` into the format named by `extension`. Returns false and sets `error` when the
// format is unknown, cannot be written, or the encoder fails.
bool encode_image(const RgbaImage& image, std::string_view extension, std::vector<uint8_t>& out,
                  std::string& error);

// What the encoder for `extension` does with the alpha byte. An extension without an encoder
// gives Kept: nothing is written for it anyway.
AlphaChannel encoder_alpha_channel(std::string_view extension);

}  // namespace pixveil
