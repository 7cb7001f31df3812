// The fast mosaic filter against the plain one on pictures large and odd enough to reach every
// code path of the fast one: several column strips with a narrower last strip, bands of reduced
// rows split over threads, partial groups of rows, and each vector width the processor has.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "editing/mosaic.h"
#include "editing/mosaic_plain.h"
#include "editing/rgba_image.h"

namespace pixveil {
namespace {

RgbaImage noisy_picture(uint32_t w, uint32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    RgbaImage img = make_blank_image(w, h);
    // Noise over a gradient: hard edges for the clamped lobes, smooth parts for values that
    // land between integers.
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            for (uint32_t ch = 0; ch < 4; ++ch) {
                const uint32_t smooth = (x * (ch + 1) + y * (4 - ch)) & 255;
                img.pixels[img.offset(x, y) + ch] =
                    uint8_t((rng() % 3 == 0) ? rng() & 255 : smooth);
            }
        }
    }
    return img;
}

// Index of the first differing byte, or -1.
int64_t first_difference(const RgbaImage& a, const RgbaImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 0;
    for (size_t k = 0; k < a.pixels.size(); ++k) {
        if (a.pixels[k] != b.pixels[k]) return int64_t(k);
    }
    return -1;
}

struct Area {
    const char* what;
    int32_t x0, y0, x1, y1;
};

// Whole pictures and parts of them, at every vector width and thread count: the same bytes as
// the plain filter.
TEST(MosaicFastPath, MatchesPlainAcrossWidthsThreadsAndShapes) {
    struct Picture {
        uint32_t w, h;
    };
    // Widths that are not multiples of any vector width or strip; tall narrow and wide flat
    // pictures, down to a few pixels across; one large enough to be split over threads.
    const Picture pictures[] = {{1021, 613}, {37, 1999}, {2003, 41},
                                {1283, 997}, {40009, 5}, {5, 40009}};
    const int32_t block_sizes[] = {4, 5, 12, 31, 60};
    const unsigned vector_bits[] = {0, 256, 128};
    const unsigned thread_counts[] = {1, 3, 0};
    uint32_t seed = 1;
    for (const Picture& pic : pictures) {
        const RgbaImage img = noisy_picture(pic.w, pic.h, seed++);
        const int32_t w = int32_t(pic.w), h = int32_t(pic.h);
        const Area areas[] = {
            {"whole picture", 0, 0, w, h},
            {"inside, off the grid", 7, 3, w - 9, h - 2},
            {"touching the right and bottom edges", w / 3, h / 2, w, h},
        };
        for (const int32_t s : block_sizes) {
            for (const Area& area : areas) {
                const RgbaImage plain =
                    mosaic_region_plain(img, area.x0, area.y0, area.x1, area.y1, s);
                for (const unsigned bits : vector_bits) {
                    for (const unsigned threads : thread_counts) {
                        const RgbaImage fast =
                            mosaic_region(img, area.x0, area.y0, area.x1, area.y1, s,
                                          MosaicOptions{.max_threads = threads,
                                                        .min_pixels_per_thread = 1,
                                                        .max_vector_bits = bits});
                        ASSERT_EQ(first_difference(fast, plain), -1)
                            << pic.w << "x" << pic.h << " " << area.what << " s=" << s
                            << " vector bits " << bits << " threads " << threads;
                    }
                }
            }
        }
    }
}

// Random small areas, as the brush and rectangles produce them, at each vector width.
TEST(MosaicFastPath, MatchesPlainOnRandomSmallAreas) {
    const RgbaImage img = noisy_picture(517, 389, 77);
    std::mt19937 rng(4242);
    for (int round = 0; round < 300; ++round) {
        const int32_t x0 = int32_t(rng() % 517), y0 = int32_t(rng() % 389);
        const int32_t x1 = std::min<int32_t>(517, x0 + 1 + int32_t(rng() % 140));
        const int32_t y1 = std::min<int32_t>(389, y0 + 1 + int32_t(rng() % 140));
        const int32_t s = 4 + int32_t(rng() % 57);
        const RgbaImage plain = mosaic_region_plain(img, x0, y0, x1, y1, s);
        for (const unsigned bits : {0u, 256u, 128u}) {
            ASSERT_EQ(first_difference(
                          mosaic_region(img, x0, y0, x1, y1, s,
                                        MosaicOptions{.max_threads = 1, .max_vector_bits = bits}),
                          plain),
                      -1)
                << "[" << x0 << "," << x1 << ")x[" << y0 << "," << y1 << ") s=" << s << " bits "
                << bits;
        }
    }
}

}  // namespace
}  // namespace pixveil
