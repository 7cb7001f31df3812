// Pictures for the editing benchmarks: photo-sized noise made quickly, opened into a document.
#pragma once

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
