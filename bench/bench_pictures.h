// Pictures for the benchmarks: photo-sized noise made quickly, a photo-like picture that
// compresses as photos do, and opening either into a document.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "editing/document.h"
#include "editing/rgba_image.h"

namespace pixveil::bench {

// Opaque noise; cheap enough to make 100 megapixels in a blink.
inline RgbaImage noise_picture(uint32_t width, uint32_t height, uint32_t seed = 1) {
    RgbaImage img = make_blank_image(width, height);
    uint32_t s = seed * 2654435761u + 1;
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        img.pixels[i] = uint8_t(s), img.pixels[i + 1] = uint8_t(s >> 8);
        img.pixels[i + 2] = uint8_t(s >> 16), img.pixels[i + 3] = 255;
    }
    return img;
}

// Smooth gradients and soft waves with a little sensor-like noise in every channel: compresses
// and decodes like a photo, which noise does not.
inline RgbaImage photo_like_picture(uint32_t width, uint32_t height) {
    RgbaImage image = make_blank_image(width, height);
    uint32_t state = 12345;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* px = image.pixels.data() + image.offset(0, y);
        for (uint32_t x = 0; x < width; ++x, px += 4) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            const int noise[3] = {int(state & 15) - 8, int(state >> 4 & 15) - 8,
                                  int(state >> 8 & 15) - 8};
            const double wave = std::sin(x * 0.004) * std::cos(y * 0.003);
            const int base[3] = {int(40 + 170.0 * x / width), int(30 + 150.0 * y / height),
                                 int(128 + 90 * wave)};
            for (int c = 0; c < 3; ++c)
                px[c] = uint8_t(std::clamp(base[c] + noise[c], 0, 255));
            px[3] = 255;
        }
    }
    return image;
}

// Opens `source` into `doc` as the program does.
inline void open_for_bench(Document& doc, RgbaImage source) {
    if (!open_picture(doc, std::move(source))) std::abort();
}

// The centre of dab `k` of a drag that sweeps the picture in rows, 12 pixels per frame.
inline PixelPos drag_point(uint64_t k, uint32_t width, uint32_t height) {
    const uint64_t per_row = (width - 80) / 12;
    const uint64_t row = (k / per_row) % ((height - 80) / 70);
    return {int32_t(40 + (k % per_row) * 12), int32_t(40 + row * 70)};
}

}  // namespace pixveil::bench
