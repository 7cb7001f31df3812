// Placeholder until this part is written.
#include "fileio/image_codec.h"

namespace pixveil {
std::optional<RgbaImage> decode_image(std::span<const uint8_t>, std::string_view, std::string& error) { error = "not built yet"; return std::nullopt; }
bool encode_image(const RgbaImage&, std::string_view, std::vector<uint8_t>&, std::string& error) { error = "not built yet"; return false; }
}  // namespace pixveil
