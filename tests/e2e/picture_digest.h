// A digest of a picture's size and pixels, written by the observer for the picture the program
// holds and computed by the checker for a file's decoded pixels: equal digests say the program
// holds exactly those pixels (FNV-1a, 64 bits; a test's check, not a safeguard).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "editing/rgba_image.h"

namespace pixveil::test {

inline std::string picture_digest(const RgbaImage& image) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (const uint32_t v : {image.width, image.height})
        for (int shift = 0; shift < 32; shift += 8)
            add(uint8_t(v >> shift));
    for (const uint8_t byte : image.pixels)
        add(byte);
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace pixveil::test
