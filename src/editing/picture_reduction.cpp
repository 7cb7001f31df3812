// Block means for showing a picture small; see picture_reduction.h.
#include "editing/picture_reduction.h"

#include <algorithm>
#include <vector>

namespace pixveil {

namespace {

// Adds one row of pixels into the sums of its blocks: per block, the colours times alpha and
// the alpha. An opaque run (the common case: every photograph) skips the products.
void add_row(const uint8_t* row, uint32_t width, uint32_t factor, uint32_t* sums) {
    for (uint32_t x0 = 0, block = 0; x0 < width; x0 += factor, ++block) {
        const uint32_t x1 = std::min(width, x0 + factor);
        uint32_t r = 0, g = 0, b = 0, a = 0;
        bool opaque = true;
        for (uint32_t x = x0; x < x1; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            r += p[0];
            g += p[1];
            b += p[2];
            a += p[3];
            opaque &= p[3] == 255;
        }
        uint32_t* s = sums + size_t(block) * 4;
        if (opaque) {
            s[0] += r * 255;
            s[1] += g * 255;
            s[2] += b * 255;
        } else {
            for (uint32_t x = x0; x < x1; ++x) {
                const uint8_t* p = row + size_t(x) * 4;
                s[0] += uint32_t(p[0]) * p[3];
                s[1] += uint32_t(p[1]) * p[3];
                s[2] += uint32_t(p[2]) * p[3];
            }
        }
        s[3] += a;
    }
}

uint8_t rounded_quotient(uint32_t sum, uint32_t count) {
    return uint8_t((sum + count / 2) / count);
}

}  // namespace

void reduce_rows(const uint8_t* from, size_t from_stride, uint32_t width, uint32_t rows,
                 uint32_t factor, uint8_t* to, size_t to_stride) {
    if (width == 0 || rows == 0 || factor == 0 || factor > kMaxReduction) return;
    const uint32_t out_width = reduced_length(width, factor);
    std::vector<uint32_t> sums(size_t(out_width) * 4);
    for (uint32_t y0 = 0; y0 < rows; y0 += factor) {
        const uint32_t block_rows = std::min(rows - y0, factor);
        std::fill(sums.begin(), sums.end(), 0u);
        for (uint32_t y = 0; y < block_rows; ++y)
            add_row(from + (size_t(y0) + y) * from_stride, width, factor, sums.data());
        uint8_t* out = to + size_t(y0 / factor) * to_stride;
        for (uint32_t block = 0; block < out_width; ++block) {
            const uint32_t block_width = std::min(width - block * factor, factor);
            const uint32_t count = block_width * block_rows;
            const uint32_t* s = &sums[size_t(block) * 4];
            uint8_t* p = out + size_t(block) * 4;
            p[3] = rounded_quotient(s[3], count);
            for (int c = 0; c < 3; ++c)
                p[c] = s[3] == 0 ? 0 : rounded_quotient(s[c], s[3]);
        }
    }
}

}  // namespace pixveil
