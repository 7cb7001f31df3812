// Hidden colour removal before encoding; see saved_pixels.h.
#include "fileio/saved_pixels.h"

#include <cstring>

namespace pixveil {

namespace {

// One pixel composed over white, alpha 255.
void settle_dropped(uint8_t* px) {
    const uint32_t a = px[3];
    if (a == 255) return;
    // c * a / 255 + 255 * (255 - a) / 255, rounded to nearest.
    for (size_t c = 0; c < 3; ++c)
        px[c] = uint8_t((px[c] * a + 255 * (255 - a) + 127) / 255);
    px[3] = 255;
}

}  // namespace

RgbaImage pixels_for_encoder(RgbaImage composed, AlphaChannel alpha) {
    settle_pixels_for_encoder(composed.pixels.data(), composed.pixels.size(), alpha);
    return composed;
}

void settle_pixels_for_encoder(uint8_t* px, size_t size, AlphaChannel alpha) {
    if (alpha == AlphaChannel::Kept) {
        for (size_t i = 0; i < size; i += 4) {
            if (px[i + 3] == 0) px[i] = px[i + 1] = px[i + 2] = 0;
        }
        return;
    }
    // Runs of opaque pixels, the common case, are passed over four at a time.
    const uint8_t alpha_bytes[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    uint64_t alpha_mask;
    std::memcpy(&alpha_mask, alpha_bytes, 8);
    size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        uint64_t first, second;
        std::memcpy(&first, px + i, 8);
        std::memcpy(&second, px + i + 8, 8);
        if ((first & second & alpha_mask) == alpha_mask) continue;
        for (size_t k = i; k < i + 16; k += 4)
            settle_dropped(px + k);
    }
    for (; i < size; i += 4)
        settle_dropped(px + i);
}

}  // namespace pixveil
