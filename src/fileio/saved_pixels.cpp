// Hidden colour removal before encoding; see saved_pixels.h.
#include "fileio/saved_pixels.h"

namespace pixveil {

RgbaImage pixels_for_encoder(RgbaImage composed, AlphaChannel alpha) {
    uint8_t* px = composed.pixels.data();
    const size_t size = composed.pixels.size();
    if (alpha == AlphaChannel::Kept) {
        for (size_t i = 0; i < size; i += 4) {
            if (px[i + 3] == 0) px[i] = px[i + 1] = px[i + 2] = 0;
        }
        return composed;
    }
    for (size_t i = 0; i < size; i += 4) {
        const uint32_t a = px[i + 3];
        if (a == 255) continue;
        // c * a / 255 + 255 * (255 - a) / 255, rounded to nearest.
        for (size_t c = 0; c < 3; ++c)
            px[i + c] = uint8_t((px[i + c] * a + 255 * (255 - a) + 127) / 255);
        px[i + 3] = 255;
    }
    return composed;
}

}  // namespace pixveil
