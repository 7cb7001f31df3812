// An 8-bit RGBA picture held by value: rows from the top, straight alpha, no row padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "editing/picture_memory.h"

namespace pixveil {

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes: R, G, B, A

    // Byte offset of pixel (x, y).
    size_t offset(uint32_t x, uint32_t y) const { return (size_t(y) * width + x) * 4; }
    bool operator==(const RgbaImage&) const = default;
};

// A width x height picture with every byte 0 (fully transparent).
inline RgbaImage make_blank_image(uint32_t width, uint32_t height) {
    RgbaImage image{width, height, {}};
    resize_picture_bytes(image.pixels, size_t(width) * height * 4);
    return image;
}

// Copies a rectangle of `rows` rows of `row_bytes` bytes each from `from` to `to`, whose rows lie
// `from_stride` and `to_stride` bytes apart. The one copy of rows between pictures, tiles and
// crops.
inline void copy_rect(const uint8_t* from, size_t from_stride, uint8_t* to, size_t to_stride,
                      size_t row_bytes, size_t rows) {
    for (size_t row = 0; row < rows; ++row)
        std::memcpy(to + row * to_stride, from + row * from_stride, row_bytes);
}

// The w x h pixels of `image` whose top-left pixel is (x, y), as a picture of their own. The
// rectangle must lie inside the image.
inline RgbaImage crop_image(const RgbaImage& image, uint32_t x, uint32_t y, uint32_t w,
                            uint32_t h) {
    RgbaImage out = make_blank_image(w, h);
    if (w == 0 || h == 0) return out;
    copy_rect(&image.pixels[image.offset(x, y)], size_t(image.width) * 4, out.pixels.data(),
              size_t(w) * 4, size_t(w) * 4, h);
    return out;
}

}  // namespace pixveil
