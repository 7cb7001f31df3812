// Pictures and helpers shared by the codec tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editing/rgba_image.h"

namespace pixveil::testing {

// A picture that exercises every codec path: smooth gradients, a noisy band, runs of equal
// pixels (run-length and QOI's run chunk), and alpha from 0 to 255, including fully
// transparent pixels whose colour is not black. Odd sizes catch row padding mistakes.
inline RgbaImage make_test_picture(uint32_t width, uint32_t height, uint32_t seed = 1) {
    RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    uint32_t state = seed * 2654435761u + 12345u;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            uint8_t* px = image.pixels.data() + image.offset(x, y);
            if (y % 5 == 4) {  // a row of one colour
                px[0] = 200, px[1] = 30, px[2] = 90, px[3] = 255;
            } else if (y % 5 == 2) {  // noise in every channel
                px[0] = uint8_t(state >> 24), px[1] = uint8_t(state >> 16);
                px[2] = uint8_t(state >> 8), px[3] = uint8_t(state >> 3);
            } else {
                px[0] = uint8_t(x * 255 / std::max<uint32_t>(1, width - 1));
                px[1] = uint8_t(y * 255 / std::max<uint32_t>(1, height - 1));
                px[2] = uint8_t((x + y) * 7);
                px[3] = x % 7 == 3 ? 0 : uint8_t(255 - (x % 3) * 60);
            }
        }
    }
    return image;
}

// The same picture with alpha forced to 255 (for formats that store no alpha).
inline RgbaImage opaque(RgbaImage image) {
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;
    return image;
}

inline std::vector<uint8_t> read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace pixveil::testing
