// The decoded-size check shared by all decoders.
#include "fileio/decode_size_limit.h"

#include "fileio/image_codec.h"

namespace pixveil {

bool check_decoded_size(uint64_t width, uint64_t height, std::string& error) {
    if (width == 0 || height == 0) {
        error = "the picture has no pixels (" + std::to_string(width) + " x " +
                std::to_string(height) + ")";
        return false;
    }
    constexpr uint64_t kMaxPixels = kMaxDecodedBytes / 4;
    // Dividing instead of multiplying keeps the test exact for any 64-bit width and height.
    if (width > kMaxPixels || height > kMaxPixels / width) {
        // In MiB the product fits 64 bits for any 32-bit width and height; beyond that the
        // amount is not worth stating.
        const bool fits = width <= UINT32_MAX && height <= UINT32_MAX;
        const uint64_t mib = fits ? (width * height) >> 18 : 0;
        error = "the picture is too large: " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels" +
                (fits ? " would take " + std::to_string(mib) + " MiB decoded," : "") +
                " more than the limit of " + std::to_string(kMaxDecodedBytes >> 20) + " MiB";
        return false;
    }
    return true;
}

}  // namespace pixveil
