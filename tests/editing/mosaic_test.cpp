// The mosaic filter against an independent reference written here from the filter's
// description, plus the block layouts and colour guarantees the rest of the program relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "editing/lanczos_resampler.h"
#include "editing/mosaic.h"
#include "editing/mosaic_plain.h"
#include "editing/rgba_image.h"

namespace pixveil {
namespace {

// ---------------------------------------------------------------------------------------------
// Reference: a deliberately naive transcription that shares no code with src/editing.

namespace reference {

enum class Kernel { Lanczos, Nearest };

struct Tap {
    int64_t index;
    float weight;
};

float sinc(float t) {
    if (t == 0.0f) return 1.0f;
    const float pi_t = 3.14159265358979323846f * t;
    return sinf(pi_t) / pi_t;
}

float kernel_value(Kernel kernel, float x) {
    if (kernel == Kernel::Nearest) return 1.0f;
    if (!(fabsf(x) < 3.0f)) return 0.0f;
    return sinc(x) * sinc(x / 3.0f);
}

// The taps of target index o on an axis of n source and m target samples.
std::vector<Tap> taps(int64_t n, int64_t m, int64_t o, Kernel kernel) {
    const float ratio = float(n) / float(m);
    const float scale = ratio > 1.0f ? ratio : 1.0f;
    const float support = kernel == Kernel::Lanczos ? 3.0f : 0.0f;
    const float reach = support * scale;
    const float c = (float(o) + 0.5f) * ratio;
    int64_t a = int64_t(floorf(c - reach));
    if (a < 0) a = 0;
    if (a > n - 1) a = n - 1;
    int64_t b = int64_t(ceilf(c + reach));
    if (b < a + 1) b = a + 1;
    if (b > n) b = n;
    const float c_minus_half = c - 0.5f;
    std::vector<Tap> result;
    float total = 0.0f;
    for (int64_t i = a; i < b; ++i) {
        const float w = kernel_value(kernel, (float(i) - c_minus_half) / scale);
        result.push_back({i, w});
        total = total + w;
    }
    for (Tap& t : result)
        t.weight = t.weight / total;
    return result;
}

uint8_t to_byte(float v) {
    if (v < 0.0f) return 0;
    if (v > 255.0f) return 255;
    return uint8_t(roundf(v));
}

RgbaImage resample(const RgbaImage& in, uint32_t new_w, uint32_t new_h, Kernel kernel) {
    if (in.width == new_w && in.height == new_h) return in;
    // Vertical: in.width x new_h floats.
    std::vector<float> mid(size_t(in.width) * new_h * 4, 0.0f);
    for (uint32_t y = 0; y < new_h; ++y) {
        const std::vector<Tap> ts = taps(in.height, new_h, y, kernel);
        for (uint32_t x = 0; x < in.width; ++x) {
            for (int ch = 0; ch < 4; ++ch) {
                float acc = 0.0f;
                for (const Tap& t : ts) {
                    acc = acc +
                          float(in.pixels[(size_t(t.index) * in.width + x) * 4 + ch]) * t.weight;
                }
                mid[(size_t(y) * in.width + x) * 4 + ch] = acc;
            }
        }
    }
    // Horizontal: new_w x new_h bytes.
    RgbaImage out{new_w, new_h, std::vector<uint8_t>(size_t(new_w) * new_h * 4)};
    for (uint32_t y = 0; y < new_h; ++y) {
        for (uint32_t x = 0; x < new_w; ++x) {
            const std::vector<Tap> ts = taps(in.width, new_w, x, kernel);
            for (int ch = 0; ch < 4; ++ch) {
                float acc = 0.0f;
                for (const Tap& t : ts) {
                    acc = acc + mid[(size_t(y) * in.width + size_t(t.index)) * 4 + ch] * t.weight;
                }
                out.pixels[(size_t(y) * new_w + x) * 4 + ch] = to_byte(acc);
            }
        }
    }
    return out;
}

RgbaImage crop(const RgbaImage& in, int64_t x, int64_t y, int64_t w, int64_t h) {
    RgbaImage out{uint32_t(w), uint32_t(h), std::vector<uint8_t>(size_t(w) * h * 4)};
    for (int64_t j = 0; j < h; ++j) {
        for (int64_t i = 0; i < w * 4; ++i) {
            out.pixels[size_t(j * w * 4 + i)] = in.pixels[size_t(((y + j) * in.width + x) * 4 + i)];
        }
    }
    return out;
}

// The mosaic of a rectangle that satisfies 0 <= x0 < x1 <= W, 0 <= y0 < y1 <= H, s >= 1.
RgbaImage mosaic(const RgbaImage& src, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t s) {
    int64_t bx0 = std::max<int64_t>(x0 - x0 % s, 0);
    int64_t by0 = std::max<int64_t>(y0 - y0 % s, 0);
    int64_t bx1 = std::min<int64_t>((x1 + s - 1) / s * s, src.width);
    int64_t by1 = std::min<int64_t>((y1 + s - 1) / s * s, src.height);
    const RgbaImage box = crop(src, bx0, by0, bx1 - bx0, by1 - by0);
    const uint32_t nw = std::max<uint32_t>(uint32_t((bx1 - bx0) / s), 1);
    const uint32_t nh = std::max<uint32_t>(uint32_t((by1 - by0) / s), 1);
    const RgbaImage small = resample(box, nw, nh, Kernel::Lanczos);
    const RgbaImage big = resample(small, box.width, box.height, Kernel::Nearest);
    return crop(big, x0 - bx0, y0 - by0, x1 - x0, y1 - y0);
}

}  // namespace reference

// ---------------------------------------------------------------------------------------------
// Helpers

enum class Content { Noise, Smooth, Patches, Uniform };

// A w x h picture of the given kind: noise exercises clamping of the negative lobes, smooth
// gradients give values that land between integers, patches give hard edges between flat areas.
RgbaImage make_picture(uint32_t w, uint32_t h, Content content, std::mt19937& rng) {
    RgbaImage img = make_blank_image(w, h);
    std::uniform_int_distribution<int> byte(0, 255);
    const int base[4] = {byte(rng), byte(rng), byte(rng), byte(rng)};
    const int patch = std::uniform_int_distribution<int>(1, 9)(rng);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            for (int ch = 0; ch < 4; ++ch) {
                int v = 0;
                switch (content) {
                    case Content::Noise:
                        v = byte(rng);
                        break;
                    case Content::Smooth:
                        v = (base[ch] + int(x) * (ch + 1) + int(y) * (3 - ch) + byte(rng) % 5) %
                            256;
                        break;
                    case Content::Patches:
                        v = ((int(x) / patch + int(y) / (patch + 1)) % 2) ? base[ch]
                                                                          : 255 - base[ch];
                        break;
                    case Content::Uniform:
                        v = base[ch];
                        break;
                }
                img.pixels[img.offset(x, y) + ch] = uint8_t(v);
            }
        }
    }
    return img;
}

// Equal pixels, or a message naming the first difference.
::testing::AssertionResult same_picture(const RgbaImage& actual, const RgbaImage& expected) {
    if (actual.width != expected.width || actual.height != expected.height ||
        actual.pixels.size() != expected.pixels.size()) {
        return ::testing::AssertionFailure()
               << "size " << actual.width << "x" << actual.height << " (" << actual.pixels.size()
               << " bytes), expected " << expected.width << "x" << expected.height << " ("
               << expected.pixels.size() << " bytes)";
    }
    for (size_t k = 0; k < actual.pixels.size(); ++k) {
        if (actual.pixels[k] != expected.pixels[k]) {
            const size_t pixel = k / 4;
            return ::testing::AssertionFailure()
                   << "pixel (" << pixel % actual.width << ", " << pixel / actual.width
                   << ") channel " << k % 4 << " is " << int(actual.pixels[k]) << ", expected "
                   << int(expected.pixels[k]);
        }
    }
    return ::testing::AssertionSuccess();
}

// Lengths of the runs of equal pixels along row `y`.
std::vector<int> run_lengths(const RgbaImage& img, uint32_t y) {
    std::vector<int> runs;
    for (uint32_t x = 0; x < img.width; ++x) {
        const bool same = x > 0 && std::equal(img.pixels.begin() + img.offset(x, y),
                                              img.pixels.begin() + img.offset(x, y) + 4,
                                              img.pixels.begin() + img.offset(x - 1, y));
        if (same) {
            ++runs.back();
        } else {
            runs.push_back(1);
        }
    }
    return runs;
}

// A picture whose red channel rises steeply from left to right, so neighbouring blocks always
// get different colours and block edges show as run boundaries.
RgbaImage horizontal_ramp(uint32_t w, uint32_t h) {
    RgbaImage img = make_blank_image(w, h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            img.pixels[img.offset(x, y) + 0] = uint8_t(x * 255 / std::max(1u, w - 1));
            img.pixels[img.offset(x, y) + 3] = 255;
        }
    }
    return img;
}

// ---------------------------------------------------------------------------------------------
// Agreement with the reference

// The plain resampler computes the reference's bytes for every size pair, reducing and
// enlarging, with each filter, including single rows and columns and unchanged axes.
TEST(MosaicReference, ResamplerMatchesReferenceOnRandomSizes) {
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<uint32_t> size(1, 40);
    for (int round = 0; round < 300; ++round) {
        const uint32_t w = size(rng), h = size(rng);
        uint32_t nw = size(rng), nh = size(rng);
        if (round % 5 == 0) nw = w;  // one axis unchanged: still filtered
        const auto content = Content(round % 3);
        const RgbaImage img = make_picture(w, h, content, rng);
        for (const auto& [filter, kernel] :
             {std::pair{ResampleFilter::Lanczos3, reference::Kernel::Lanczos},
              std::pair{ResampleFilter::Nearest, reference::Kernel::Nearest}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " -> " + std::to_string(nw) +
                         "x" + std::to_string(nh) +
                         (filter == ResampleFilter::Lanczos3 ? " lanczos" : " nearest"));
            ASSERT_TRUE(same_picture(resample_image(img, nw, nh, filter),
                                     reference::resample(img, nw, nh, kernel)));
        }
    }
}

// Both mosaic implementations compute the reference's bytes on random pictures, areas and
// block sizes, including boxes cut at the right and bottom edges and blocks larger than the
// picture.
TEST(MosaicReference, MosaicMatchesReferenceOnRandomAreas) {
    std::mt19937 rng(7781);
    for (int round = 0; round < 400; ++round) {
        const uint32_t w =
            std::uniform_int_distribution<uint32_t>(1, round % 10 == 0 ? 400 : 150)(rng);
        const uint32_t h = std::uniform_int_distribution<uint32_t>(1, 150)(rng);
        const RgbaImage img = make_picture(w, h, Content(round % 4), rng);
        const int32_t x0 = std::uniform_int_distribution<int32_t>(0, int32_t(w) - 1)(rng);
        const int32_t y0 = std::uniform_int_distribution<int32_t>(0, int32_t(h) - 1)(rng);
        const int32_t x1 = std::uniform_int_distribution<int32_t>(x0 + 1, int32_t(w))(rng);
        const int32_t y1 = std::uniform_int_distribution<int32_t>(y0 + 1, int32_t(h))(rng);
        const int32_t s = round % 7 == 0 ? std::uniform_int_distribution<int32_t>(1, 200)(rng)
                                         : std::uniform_int_distribution<int32_t>(4, 60)(rng);
        SCOPED_TRACE("picture " + std::to_string(w) + "x" + std::to_string(h) + " area [" +
                     std::to_string(x0) + "," + std::to_string(x1) + ")x[" + std::to_string(y0) +
                     "," + std::to_string(y1) + ") s=" + std::to_string(s));
        const RgbaImage expected = reference::mosaic(img, x0, y0, x1, y1, s);
        ASSERT_TRUE(same_picture(mosaic_region(img, x0, y0, x1, y1, s), expected));
        ASSERT_TRUE(same_picture(mosaic_region_plain(img, x0, y0, x1, y1, s), expected));

        // The same mosaic as blocks, a random part of it written into a wider buffer (as into
        // a tile): the same bytes, and nothing beside the part touched.
        const MosaicBlocks blocks = mosaic_blocks(img, x0, y0, x1, y1, s);
        ASSERT_EQ(blocks.width(), expected.width);
        ASSERT_EQ(blocks.height(), expected.height);
        const uint32_t i0 = std::uniform_int_distribution<uint32_t>(0, expected.width - 1)(rng);
        const uint32_t j0 = std::uniform_int_distribution<uint32_t>(0, expected.height - 1)(rng);
        const uint32_t i1 = std::uniform_int_distribution<uint32_t>(i0 + 1, expected.width)(rng);
        const uint32_t j1 = std::uniform_int_distribution<uint32_t>(j0 + 1, expected.height)(rng);
        const size_t stride = size_t(i1 - i0 + 3) * 4;
        std::vector<uint8_t> part(stride * (j1 - j0), 0xA5);
        blocks.write(i0, j0, i1, j1, part.data(), stride);
        for (uint32_t j = j0; j < j1; ++j) {
            const uint8_t* row = part.data() + (j - j0) * stride;
            ASSERT_TRUE(std::equal(row, row + size_t(i1 - i0) * 4,
                                   expected.pixels.begin() + ptrdiff_t(expected.offset(i0, j))))
                << "row " << j;
            ASSERT_TRUE(std::all_of(row + size_t(i1 - i0) * 4, row + stride,
                                    [](uint8_t b) { return b == 0xA5; }));
        }
    }
}

// A whole picture large enough to be split over threads gives the reference's bytes for any
// thread count and vector width.
TEST(MosaicReference, ThreadedWholePictureMatchesReference) {
    std::mt19937 rng(99);
    const RgbaImage img = make_picture(733, 541, Content::Noise, rng);
    for (int32_t s : {4, 12, 37}) {
        const RgbaImage expected = reference::mosaic(img, 0, 0, 733, 541, s);
        for (unsigned threads : {1u, 2u, 5u, 0u}) {
            for (unsigned bits : {0u, 128u}) {
                SCOPED_TRACE("s=" + std::to_string(s) + " threads=" + std::to_string(threads) +
                             " vector bits=" + std::to_string(bits));
                ASSERT_TRUE(same_picture(mosaic_region(img, 0, 0, 733, 541, s,
                                                       MosaicOptions{.max_threads = threads,
                                                                     .min_pixels_per_thread = 1,
                                                                     .max_vector_bits = bits}),
                                         expected));
            }
        }
    }
}

// The conversion to 8 bits clamps and rounds halves away from zero, not to even, and is exact
// just below a half.
TEST(MosaicReference, ChannelRoundingRule) {
    struct Case {
        float value;
        uint8_t expected;
    };
    const Case cases[] = {
        {-1000.0f, 0},
        {-0.5f, 0},
        {-0.0f, 0},
        {0.0f, 0},
        {0.49999997f, 0},  // the float just below 0.5: adding 0.5 would round it up to 1
        {0.5f, 1},
        {1.5f, 2},
        {2.5f, 3},  // halves away from zero, not to even
        {3.5f, 4},
        {127.49999f, 127},
        {254.5f, 255},
        {255.0f, 255},
        {255.00002f, 255},
        {1.0e30f, 255},
        {std::numeric_limits<float>::infinity(), 255},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int(round_channel_to_u8(c.value)), int(c.expected)) << c.value;
    }
}

// ---------------------------------------------------------------------------------------------
// Colour guarantees

// Block size 1 reduces and enlarges to the same size: the area comes back unchanged.
TEST(MosaicColours, BlockSizeOneIsTheIdentity) {
    std::mt19937 rng(5);
    const RgbaImage img = make_picture(37, 23, Content::Noise, rng);
    for (const auto& [x0, y0, x1, y1] :
         {std::array{0, 0, 37, 23}, std::array{3, 4, 20, 5}, std::array{36, 22, 37, 23}}) {
        RgbaImage expected = make_blank_image(uint32_t(x1 - x0), uint32_t(y1 - y0));
        for (int y = y0; y < y1; ++y) {
            std::copy_n(img.pixels.begin() + img.offset(x0, y), (x1 - x0) * 4,
                        expected.pixels.begin() + expected.offset(0, y - y0));
        }
        EXPECT_TRUE(same_picture(mosaic_region(img, x0, y0, x1, y1, 1), expected));
        EXPECT_TRUE(same_picture(mosaic_region_plain(img, x0, y0, x1, y1, 1), expected));
    }
}

// A uniform picture keeps its exact colour for every block size and edge cut: the normalised
// weights sum to one up to rounding, which the final rounding absorbs.
TEST(MosaicColours, UniformAreaKeepsItsColour) {
    for (const auto& colour :
         {std::array<uint8_t, 4>{0, 0, 0, 0}, std::array<uint8_t, 4>{255, 255, 255, 255},
          std::array<uint8_t, 4>{1, 254, 128, 127}, std::array<uint8_t, 4>{17, 99, 200, 3}}) {
        RgbaImage img = make_blank_image(101, 67);
        for (size_t k = 0; k < img.pixels.size(); ++k)
            img.pixels[k] = colour[k % 4];
        for (int32_t s = 1; s <= 60; ++s) {
            SCOPED_TRACE("s=" + std::to_string(s) + " colour " + std::to_string(colour[0]));
            const RgbaImage out = mosaic_region(img, 3, 2, 101, 67, s);
            ASSERT_EQ(out.width, 98u);
            for (size_t k = 0; k < out.pixels.size(); ++k)
                ASSERT_EQ(out.pixels[k], colour[k % 4]);
        }
    }
}

// A fully transparent area stays fully transparent whatever its colour bytes, so the edit
// layer written from it keeps showing the source.
TEST(MosaicColours, TransparentStaysTransparent) {
    std::mt19937 rng(11);
    RgbaImage img = make_picture(90, 70, Content::Noise, rng);
    for (size_t k = 3; k < img.pixels.size(); k += 4)
        img.pixels[k] = 0;
    for (int32_t s : {4, 12, 60}) {
        const RgbaImage out = mosaic_region(img, 0, 0, 90, 70, s);
        for (size_t k = 3; k < out.pixels.size(); k += 4)
            ASSERT_EQ(out.pixels[k], 0) << "s=" << s;
    }
}

// Alpha is filtered like colour: an opaque picture with a transparent hole gets partly
// transparent blocks around the hole, not alpha forced to 255.
TEST(MosaicColours, AlphaIsFilteredLikeColour) {
    RgbaImage img = make_blank_image(48, 48);
    for (uint32_t y = 0; y < 48; ++y) {
        for (uint32_t x = 0; x < 48; ++x) {
            const bool hole = x >= 12 && x < 24 && y >= 12 && y < 24;
            img.pixels[img.offset(x, y) + 3] = hole ? 0 : 255;
        }
    }
    const RgbaImage out = mosaic_region(img, 0, 0, 48, 48, 12);
    EXPECT_GT(out.pixels[out.offset(12, 12) + 3], 0);
    EXPECT_LT(out.pixels[out.offset(12, 12) + 3], 128);
    EXPECT_GT(out.pixels[out.offset(40, 40) + 3], 128);
}

// ---------------------------------------------------------------------------------------------
// Block layout

// Run widths of the blocks along a row of a full-width mosaic, including the spreading of a
// box cut at the right edge over wider blocks.
TEST(MosaicLayout, BlockWidthsAcrossTheRow) {
    struct Case {
        const char* rule;
        uint32_t width;
        int32_t x0, x1, s;
        std::vector<int> runs;
    };
    const Case cases[] = {
        {"width a multiple of s: blocks of exactly s", 48, 0, 48, 12, {12, 12, 12, 12}},
        {"W = 100, s = 12: 8 blocks spread over 100 columns",
         100,
         0,
         100,
         12,
         {12, 13, 12, 13, 12, 13, 12, 13}},
        {"W = 10, s = 4: two blocks of 5, not 4 + 4 + 2", 10, 0, 10, 4, {5, 5}},
        {"W = 10, s = 4, [8, 10): the box narrower than a block is one block", 10, 8, 10, 4, {2}},
        {"area starting inside a block: blocks stay on the image-wide grid",
         60,
         17,
         43,
         12,
         {7, 12, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const RgbaImage img = horizontal_ramp(c.width, 12);
        const RgbaImage out = mosaic_region(img, c.x0, 0, c.x1, 12, c.s);
        ASSERT_EQ(out.width, uint32_t(c.x1 - c.x0));
        EXPECT_EQ(run_lengths(out, 0), c.runs);
        EXPECT_TRUE(same_picture(mosaic_region_plain(img, c.x0, 0, c.x1, 12, c.s), out));
    }
}

// Rows follow the same rule at the bottom edge: a transposed ramp gives the same runs down a
// column as the ramp gives across a row.
TEST(MosaicLayout, BottomEdgeSpreadsRowsLikeColumns) {
    RgbaImage img = make_blank_image(12, 100);
    for (uint32_t y = 0; y < 100; ++y) {
        for (uint32_t x = 0; x < 12; ++x)
            img.pixels[img.offset(x, y) + 1] = uint8_t(y * 255 / 99);
    }
    const RgbaImage out = mosaic_region(img, 0, 0, 12, 100, 12);
    std::vector<int> runs;
    for (uint32_t y = 0; y < 100; ++y) {
        if (y > 0 && out.pixels[out.offset(0, y) + 1] == out.pixels[out.offset(0, y - 1) + 1]) {
            ++runs.back();
        } else {
            runs.push_back(1);
        }
    }
    EXPECT_EQ(runs, (std::vector<int>{12, 13, 12, 13, 12, 13, 12, 13}));
}

// [5, 7) x [5, 7) with s = 12 uses the box [0, 12) x [0, 12): four pixels of the one colour
// that the whole block gets.
TEST(MosaicLayout, AreaInsideOneBlockIsThatBlocksColour) {
    std::mt19937 rng(3);
    const RgbaImage img = make_picture(40, 40, Content::Noise, rng);
    const RgbaImage out = mosaic_region(img, 5, 5, 7, 7, 12);
    const RgbaImage block = mosaic_region(img, 0, 0, 12, 12, 12);
    ASSERT_EQ(out.width, 2u);
    ASSERT_EQ(out.height, 2u);
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(out.pixels[k], block.pixels[k % 4]) << k;
}

// An area inside a larger area with the same block box gets exactly the larger area's pixels.
TEST(MosaicLayout, AreasWithTheSameBoxAgree) {
    std::mt19937 rng(8);
    const RgbaImage img = make_picture(96, 96, Content::Smooth, rng);
    const RgbaImage part = mosaic_region(img, 13, 14, 40, 47, 12);  // box [12, 48) x [12, 48)
    const RgbaImage whole = mosaic_region(img, 12, 12, 48, 48, 12);
    for (uint32_t y = 14; y < 47; ++y) {
        for (uint32_t x = 13; x < 40; ++x) {
            for (uint32_t ch = 0; ch < 4; ++ch) {
                ASSERT_EQ(part.pixels[part.offset(x - 13, y - 14) + ch],
                          whole.pixels[whole.offset(x - 12, y - 12) + ch]);
            }
        }
    }
}

// A 1 x 1 picture comes back unchanged.
TEST(MosaicLayout, SinglePixelPicture) {
    const RgbaImage img{1, 1, {9, 8, 7, 6}};
    for (int32_t s : {1, 4, 60}) {
        EXPECT_TRUE(same_picture(mosaic_region(img, 0, 0, 1, 1, s), img)) << s;
        EXPECT_TRUE(same_picture(mosaic_region_plain(img, 0, 0, 1, 1, s), img)) << s;
    }
}

// ---------------------------------------------------------------------------------------------
// Areas and block sizes outside the picture's range

// An area reaching outside the picture is clamped into it; an area that is then empty gives an
// empty picture; block sizes below 1 act as 1. No input reads outside the picture or
// overflows.
TEST(MosaicArguments, AreasAreClampedAndEmptyAreasGiveEmptyPictures) {
    std::mt19937 rng(21);
    const RgbaImage img = make_picture(50, 30, Content::Noise, rng);
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* rule;
        int32_t x0, y0, x1, y1, s;
        bool empty;  // the result is the empty picture; otherwise that of the in-range call:
        int32_t cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0, cs = 0;
    };
    const Case cases[] = {
        {"negative start is clamped to 0", -7, -3, 20, 10, 12, false, 0, 0, 20, 10, 12},
        {"end beyond the picture is clamped to its size", 30, 20, 80, 99, 12, false, 30, 20, 50, 30,
         12},
        {"extreme coordinates cover the whole picture", kMin, kMin, kMax, kMax, 12, false, 0, 0, 50,
         30, 12},
        {"huge block size does not overflow: one block over the picture", 0, 0, 50, 30, kMax, false,
         0, 0, 50, 30, 50},
        {"block size 0 acts as 1", 2, 2, 9, 9, 0, false, 2, 2, 9, 9, 1},
        {"negative block size acts as 1", 2, 2, 9, 9, -12, false, 2, 2, 9, 9, 1},
        {"empty width", 10, 10, 10, 20, 12, true},
        {"reversed area", 20, 20, 10, 10, 12, true},
        {"area left of the picture", -20, 0, -1, 10, 12, true},
        {"area below the picture", 0, 30, 10, 40, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const RgbaImage fast = mosaic_region(img, c.x0, c.y0, c.x1, c.y1, c.s);
        const RgbaImage plain = mosaic_region_plain(img, c.x0, c.y0, c.x1, c.y1, c.s);
        if (c.empty) {
            EXPECT_TRUE(same_picture(fast, RgbaImage{}));
            EXPECT_TRUE(same_picture(plain, RgbaImage{}));
        } else {
            const RgbaImage expected = reference::mosaic(img, c.cx0, c.cy0, c.cx1, c.cy1, c.cs);
            EXPECT_TRUE(same_picture(fast, expected));
            EXPECT_TRUE(same_picture(plain, expected));
        }
    }
}

// An empty source picture has nothing to mosaic.
TEST(MosaicArguments, EmptySourceGivesEmptyPicture) {
    const RgbaImage empty;
    EXPECT_TRUE(same_picture(mosaic_region(empty, 0, 0, 10, 10, 12), RgbaImage{}));
    EXPECT_TRUE(same_picture(mosaic_region_plain(empty, 0, 0, 10, 10, 12), RgbaImage{}));
}

// Resampling to or from a zero size has no samples: a blank picture of the requested size.
TEST(MosaicArguments, ResamplingWithZeroSizesGivesBlankPictures) {
    const RgbaImage img{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_TRUE(
        same_picture(resample_image(img, 0, 5, ResampleFilter::Lanczos3), make_blank_image(0, 5)));
    EXPECT_TRUE(same_picture(resample_image(RgbaImage{}, 3, 2, ResampleFilter::Nearest),
                             make_blank_image(3, 2)));
}

}  // namespace
}  // namespace pixveil
