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
        const double mib = double(width) * double(height) * 4.0 / double(1 << 20);
        error = "the picture is too large: " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels would take " +
                std::to_string(uint64_t(mib + 0.5)) + " MiB decoded, more than the limit of " +
                std::to_string(kMaxDecodedBytes >> 20) + " MiB";
        return false;
    }
    return true;
}

}  // namespace pixveil
