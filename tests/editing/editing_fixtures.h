// Pictures and opened states for the editing tests: random pictures from a seed, an AppState
// set up the way opening a file leaves it, and plain reference helpers.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>

#include "editing/history.h"
#include "editing/pixel_geometry.h"
#include "editing/rgba_image.h"
#include "shell/app_state.h"

namespace pixveil {

// Lets test failures show rectangles as their corners.
inline void PrintTo(const PixelRect& r, std::ostream* os) {
    *os << "[" << r.x0 << ", " << r.x1 << ") x [" << r.y0 << ", " << r.y1 << ")";
}

}  // namespace pixveil

namespace pixveil::test {

// A picture of random colours, opaque or, with Alpha::Mixed, with one pixel in eight
// transparent and one in eight half transparent.
enum class Alpha { Opaque, Mixed };
inline RgbaImage random_picture(uint32_t width, uint32_t height, uint32_t seed,
                                Alpha alpha = Alpha::Opaque) {
    std::mt19937 rng(seed);
    RgbaImage img = make_blank_image(width, height);
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        const uint32_t bits = uint32_t(rng());
        img.pixels[i] = uint8_t(bits);
        img.pixels[i + 1] = uint8_t(bits >> 8);
        img.pixels[i + 2] = uint8_t(bits >> 16);
        img.pixels[i + 3] = 255;
        if (alpha == Alpha::Mixed) {
            const uint32_t pick = (bits >> 24) % 8;
            if (pick == 0) img.pixels[i + 3] = 0;
            if (pick == 1) img.pixels[i + 3] = uint8_t(bits >> 27 << 5 | 3);
        }
    }
    return img;
}

// The state right after opening `source`: blank layer, one blank history entry, no texture.
inline AppState opened_state(RgbaImage source) {
    AppState state;
    const uint32_t w = source.width, h = source.height;
    state.source_image = std::move(source);
    state.edit_layer = make_blank_image(w, h);
    reset_history(state, w, h);
    state.edit_generation += 1;
    return state;
}

// The pixels of `area` of `img`, as a picture of their own.
inline RgbaImage crop(const RgbaImage& img, const PixelRect& area) {
    RgbaImage out = make_blank_image(uint32_t(area.width()), uint32_t(area.height()));
    for (uint32_t j = 0; j < out.height; ++j) {
        std::memcpy(&out.pixels[out.offset(0, j)],
                    &img.pixels[img.offset(uint32_t(area.x0), uint32_t(area.y0) + j)],
                    size_t(out.width) * 4);
    }
    return out;
}

inline bool pixel_equals(const RgbaImage& a, uint32_t ax, uint32_t ay, const RgbaImage& b,
                         uint32_t bx, uint32_t by) {
    return std::memcmp(&a.pixels[a.offset(ax, ay)], &b.pixels[b.offset(bx, by)], 4) == 0;
}

inline bool is_blank_pixel(const RgbaImage& img, uint32_t x, uint32_t y) {
    const uint8_t zero[4] = {0, 0, 0, 0};
    return std::memcmp(&img.pixels[img.offset(x, y)], zero, 4) == 0;
}

}  // namespace pixveil::test
