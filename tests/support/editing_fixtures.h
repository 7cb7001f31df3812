// Pictures and opened documents for the editing tests: random pictures from a seed, a document
// with a picture opened into it, and plain reference helpers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>

#include "editing/document.h"
#include "editing/pixel_geometry.h"
#include "editing/rgba_image.h"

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

// A document with `source` opened into it: blank layer, one blank history entry.
inline Document opened_document(RgbaImage source) {
    Document doc;
    if (!open_picture(doc, std::move(source))) std::abort();
    return doc;
}

// The pixels of `area` of `img`, as a picture of their own.
inline RgbaImage crop(const RgbaImage& img, const PixelRect& area) {
    return crop_image(img, uint32_t(area.x0), uint32_t(area.y0), uint32_t(area.width()),
                      uint32_t(area.height()));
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
