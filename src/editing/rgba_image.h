// An 8-bit RGBA picture held by value: rows from the top, straight alpha, no row padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
    return RgbaImage{width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0)};
}

}  // namespace pixveil
