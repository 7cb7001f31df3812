// Reducing a picture by a whole factor for display: block means, rounded; partial blocks at the
// right and bottom edges; colours weighted by alpha; the largest factor's sums.
#include "editing/picture_reduction.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace pixveil {
namespace {

using Pixel = std::array<uint8_t, 4>;

// Reduces a width x height picture of the given pixels (row by row) and returns the result.
std::vector<Pixel> reduce(const std::vector<Pixel>& pixels, uint32_t width, uint32_t height,
                          uint32_t factor) {
    std::vector<Pixel> out(size_t(reduced_length(width, factor)) * reduced_length(height, factor));
    reduce_rows(pixels.front().data(), size_t(width) * 4, width, height, factor, out.front().data(),
                size_t(reduced_length(width, factor)) * 4);
    return out;
}

TEST(PictureReduction, BlockMeans) {
    const struct Case {
        const char* rule;
        uint32_t width, height, factor;
        std::vector<Pixel> pixels;
        std::vector<Pixel> expected;
    } cases[] = {
        {"factor 1 copies",
         2,
         1,
         1,
         {{1, 2, 3, 255}, {4, 5, 6, 7}},
         {{1, 2, 3, 255}, {4, 5, 6, 7}}},
        {"opaque means round to nearest",
         2,
         2,
         2,
         {{0, 10, 255, 255}, {1, 11, 255, 255}, {1, 11, 0, 255}, {1, 11, 0, 255}},
         {{1, 11, 128, 255}}},  // 3/4 -> 1, 43/4 -> 11 (10.75), 510/4 -> 128 (127.5)
        {"the last column and row stand for what is left",
         3,
         3,
         2,
         {{0, 0, 0, 255},
          {0, 0, 0, 255},
          {90, 0, 0, 255},
          {0, 0, 0, 255},
          {0, 0, 0, 255},
          {30, 0, 0, 255},
          {0, 200, 0, 255},
          {0, 100, 0, 255},
          {7, 7, 7, 255}},
         {{0, 0, 0, 255}, {60, 0, 0, 255}, {0, 150, 0, 255}, {7, 7, 7, 255}}},
        {"a transparent pixel lends no colour",
         2,
         1,
         2,
         {{200, 100, 50, 255}, {0, 255, 0, 0}},
         {{200, 100, 50, 128}}},
        {"colours weighted by alpha",
         2,
         1,
         2,
         {{255, 0, 0, 192}, {0, 0, 255, 64}},
         {{191, 0, 64, 128}}},
        {"a wholly transparent block is transparent black",
         2,
         1,
         2,
         {{9, 9, 9, 0}, {200, 200, 200, 0}},
         {{0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reduce(c.pixels, c.width, c.height, c.factor), c.expected) << c.rule;
    }
}

TEST(PictureReduction, TheLargestFactorSumsWhiteWithoutOverflow) {
    const uint32_t n = kMaxReduction;
    std::vector<Pixel> white(size_t(n) * n, Pixel{255, 255, 255, 255});
    EXPECT_EQ(reduce(white, n, n, n), (std::vector<Pixel>{{255, 255, 255, 255}}));
    // Not opaque: the weighted sums are the largest ones.
    std::vector<Pixel> nearly(size_t(n) * n, Pixel{255, 255, 255, 254});
    EXPECT_EQ(reduce(nearly, n, n, n), (std::vector<Pixel>{{255, 255, 255, 254}}));
}

TEST(PictureReduction, RowsAreTakenAtTheirStride) {
    // Two rows of 3 pixels inside rows of 5; the output rows 3 pixels apart (2 used).
    std::vector<uint8_t> from(2 * 5 * 4, 99);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            uint8_t* p = &from[(y * 5 + x) * 4];
            p[0] = uint8_t(10 * (y * 3 + x)), p[1] = 0, p[2] = 0, p[3] = 255;
        }
    std::vector<uint8_t> to(3 * 4, 77);
    reduce_rows(from.data(), 5 * 4, 3, 2, 2, to.data(), 3 * 4);
    EXPECT_EQ(to[0], 20);  // (0 + 10 + 30 + 40) / 4
    EXPECT_EQ(to[4], 35);  // (20 + 50) / 2
    EXPECT_EQ(to[8], 77) << "nothing written past the reduced row";
}

}  // namespace
}  // namespace pixveil
