// The mosaic protected against guessing: the keyed hash it draws from, the block offsets, and
// how the region operations write them under a stroke's key.
#include "editing/secure_mosaic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "editing/brush_path.h"
#include "editing/history.h"
#include "editing/mosaic.h"
#include "editing/regions.h"
#include "editing_fixtures.h"

namespace pixveil {
namespace {

using test::opened_document;
using test::random_picture;

RgbaImage uniform_picture(uint32_t w, uint32_t h, uint8_t grey, uint8_t alpha = 255) {
    RgbaImage img = make_blank_image(w, h);
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        img.pixels[i] = img.pixels[i + 1] = img.pixels[i + 2] = grey;
        img.pixels[i + 3] = alpha;
    }
    return img;
}

StrokeKey fresh_key() {
    std::string error;
    const std::optional<StrokeKey> key = draw_stroke_key(error);
    EXPECT_TRUE(key) << error;
    return key.value_or(StrokeKey{});
}

TEST(SipHash, MatchesTheReferenceVectors) {
    // the published vectors for the key 00 01 .. 0f and the messages 00 01 .. (n - 1)
    const SipHashKey key = {0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
    std::vector<uint8_t> message;
    EXPECT_EQ(siphash_2_4(key, message), 0x726fdb47dd0e0e31ull);
    for (uint8_t i = 0; i < 8; ++i)
        message.push_back(i);
    EXPECT_EQ(siphash_2_4(key, message), 0x93f5f5799a932462ull);
}

TEST(ProtectedBlockColour, DrawsAllTheWayBetweenThePaletteColours) {
    // Between black and white: every grey comes, and the colour is the key's and the block's
    // alone.
    const BlockPalette palette{{{0, 0, 0, 255}, {255, 255, 255, 255}}};
    const StrokeKey key = fresh_key();
    std::array<int, 16> seen{};
    for (uint32_t row = 0; row < 100; ++row) {
        for (uint32_t column = 0; column < 100; ++column) {
            const std::array<uint8_t, 4> c = protected_block_colour(key, column, row, 8, palette);
            ASSERT_EQ(c[0], c[1]);
            ASSERT_EQ(c[1], c[2]);
            ASSERT_EQ(c[3], 255);
            ++seen[c[0] / 16];
            ASSERT_EQ(c, protected_block_colour(key, column, row, 8, palette));
        }
    }
    for (int count : seen)
        EXPECT_GT(count, 100);
    const StrokeKey other = fresh_key();
    int differ = 0;
    for (uint32_t column = 0; column < 100; ++column)
        differ += protected_block_colour(key, column, 0, 8, palette) !=
                  protected_block_colour(other, column, 0, 8, palette);
    EXPECT_GT(differ, 80);
}

TEST(StrokeKey, IsFreshEveryTime) {
    std::string error;
    std::set<std::array<uint64_t, 2>> keys;
    for (int i = 0; i < 100; ++i)
        keys.insert(draw_stroke_key(error).value().words);
    EXPECT_EQ(keys.size(), 100u);
}

// A picture of two colours in stripes four pixels wide: every block of 8 holds both.
RgbaImage two_colour_picture(uint32_t w, uint32_t h, std::array<uint8_t, 4> a,
                             std::array<uint8_t, 4> b) {
    RgbaImage img = make_blank_image(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            std::memcpy(&img.pixels[img.offset(x, y)], ((x / 4 + y / 4) % 2 ? a : b).data(), 4);
    return img;
}

// Every written pixel of every block of `s` holds one colour.
void expect_flat_blocks(const EditLayer& layer, uint32_t s) {
    std::map<std::pair<uint32_t, uint32_t>, std::array<uint8_t, 4>> seen;
    for (uint32_t y = 0; y < layer.height(); ++y) {
        for (uint32_t x = 0; x < layer.width(); ++x) {
            if (layer.mark(x, y) == kUnwritten) continue;
            std::array<uint8_t, 4> c;
            std::memcpy(c.data(), layer.pixel(x, y), 4);
            const auto [it, fresh] = seen.try_emplace({x / s, y / s}, c);
            ASSERT_EQ(it->second, c) << "pixel " << x << "," << y;
        }
    }
    EXPECT_GT(seen.size(), 4u);
}

TEST(SecureStroke, OverlappingDabsUnderOneKeyGiveABlockOneColour) {
    Document doc =
        opened_document(two_colour_picture(96, 64, {0, 0, 0, 255}, {255, 255, 255, 255}));
    const StrokeKey key = fresh_key();
    apply_brush_dab(doc, {30, 30}, 12, 8, &key);
    apply_brush_dab(doc, {38, 34}, 12, 8, &key);  // overlaps the first disc
    apply_brush_dab(doc, {46, 30}, 12, 8, &key);
    expect_flat_blocks(*doc.edit_layer, 8);
}

TEST(SecureStroke, TheGapOfAQuickSwipeIsProtectedToo) {
    Document doc = opened_document(uniform_picture(240, 80, 128));
    const StrokeKey key = fresh_key();
    apply_brush_dab(doc, {20, 40}, 10, 8, &key);
    apply_brush_segment(doc, {20, 40}, {220, 40}, 10, 8, &key);
    for (uint32_t x = 20; x < 220; ++x) {
        for (uint32_t y = 32; y < 48; ++y)
            ASSERT_EQ(mark_kind(doc.edit_layer->mark(x, y)), kProtectedMark) << x << "," << y;
    }
}

// The colours of a protected mark stay in the range of the colours it covers: between black
// and white a grey, between blue and white a light blue, between a transparent background and
// black a translucent black; never a colour from outside, and never fully transparent.
TEST(SecureStroke, BlocksTakeColoursFromTheRangeOfTheMarkedPlace) {
    struct Case {
        const char* name;
        std::array<uint8_t, 4> a, b;
    };
    const Case cases[] = {{"black on white", {0, 0, 0, 255}, {255, 255, 255, 255}},
                          {"white on blue", {40, 90, 200, 255}, {255, 255, 255, 255}},
                          {"black on clear", {0, 0, 0, 255}, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        Document doc = opened_document(two_colour_picture(120, 60, c.a, c.b));
        const StrokeKey key = fresh_key();
        mosaic_rectangle(doc, {4, 4}, {116, 56}, 8, &key);
        std::set<std::array<uint8_t, 4>> colours;
        for (uint32_t y = 4; y < 56; ++y) {
            for (uint32_t x = 4; x < 116; ++x) {
                const uint8_t* p = doc.edit_layer->pixel(x, y);
                ASSERT_GT(p[3], 0) << c.name;
                // premultiplied, the colour is a * A + (1 - a) * B for one a in [0, 1]
                const double alpha = p[3] / 255.0;
                double t = -1;
                for (int k = 0; k < 4; ++k) {
                    const double pa = c.a[size_t(k)] * (k == 3 ? 1.0 : c.a[3] / 255.0);
                    const double pb = c.b[size_t(k)] * (k == 3 ? 1.0 : c.b[3] / 255.0);
                    const double seen = k == 3 ? p[3] : p[k] * alpha;
                    if (std::abs(pa - pb) > 1e-9) {
                        t = (seen - pb) / (pa - pb);
                        break;
                    }
                }
                ASSERT_GE(t, -0.05) << c.name;
                ASSERT_LE(t, 1.05) << c.name;
                for (int k = 0; k < 4; ++k) {
                    const double pa = c.a[size_t(k)] * (k == 3 ? 1.0 : c.a[3] / 255.0);
                    const double pb = c.b[size_t(k)] * (k == 3 ? 1.0 : c.b[3] / 255.0);
                    const double seen = k == 3 ? p[3] : p[k] * alpha;
                    ASSERT_NEAR(seen, t * pa + (1 - t) * pb, 12.0) << c.name << " channel " << k;
                }
                colours.insert({p[0], p[1], p[2], p[3]});
            }
        }
        // Many shades, as a mosaic of such content shows.
        EXPECT_GT(colours.size(), 20u) << c.name;
        expect_flat_blocks(*doc.edit_layer, 8);
    }
}

// What a protected block shows does not depend on what lies under it beyond the range of
// colours: two pictures of the same two colours but different shapes give the same blocks
// under the same key.
TEST(SecureStroke, BlocksDependOnTheRangeOfColoursOnly) {
    const RgbaImage stripes = two_colour_picture(96, 48, {0, 0, 0, 255}, {255, 255, 255, 255});
    RgbaImage mostly_white = uniform_picture(96, 48, 255);
    std::memset(&mostly_white.pixels[mostly_white.offset(50, 20)], 0, 3);  // one black pixel
    const StrokeKey key = fresh_key();
    Document a = opened_document(stripes);
    Document b = opened_document(mostly_white);
    mosaic_rectangle(a, {0, 0}, {96, 48}, 12, &key);
    mosaic_rectangle(b, {0, 0}, {96, 48}, 12, &key);
    EXPECT_EQ(a.edit_layer->to_image(), b.edit_layer->to_image());
}

TEST(SecureStroke, OutlineWritesThePlainOutlinesPixelsWithProtectedBlocks) {
    const std::vector<PixelPos> outline = {{-10, 5},   {90, -8},  {60, 50},  {200, 30},
                                           {170, 100}, {100, 70}, {20, 115}, {40, 60}};
    const RgbaImage source = random_picture(180, 120, 31, test::Alpha::Mixed);
    Document plain_doc = opened_document(source);
    Document keyed_doc = opened_document(source);
    const StrokeKey key = fresh_key();
    mosaic_outline(plain_doc, outline, 12);
    mosaic_outline(keyed_doc, outline, 12, &key);
    int written = 0;
    for (uint32_t y = 0; y < 120; ++y) {
        for (uint32_t x = 0; x < 180; ++x) {
            const bool plain = plain_doc.edit_layer->mark(x, y) != kUnwritten;
            ASSERT_EQ(plain, keyed_doc.edit_layer->mark(x, y) != kUnwritten) << x << "," << y;
            if (!plain) continue;
            ++written;
            ASSERT_EQ(mark_kind(keyed_doc.edit_layer->mark(x, y)), kProtectedMark);
            ASSERT_GT(keyed_doc.edit_layer->pixel(x, y)[3], 0);
        }
    }
    EXPECT_GT(written, 180 * 120 / 4);
    expect_flat_blocks(*keyed_doc.edit_layer, 12);
}

TEST(SecureStroke, BlocksLieOnTheGridUpToThePictureEdge) {
    // 10 columns, block 4: blocks of columns 0-3, 4-7 and the cut one 8-9, each one colour
    Document doc = opened_document(two_colour_picture(10, 4, {0, 0, 0, 255}, {255, 255, 255, 255}));
    std::set<std::array<uint8_t, 4>> seen;
    for (int attempt = 0; attempt < 20 && seen.size() < 4; ++attempt) {
        const StrokeKey key = fresh_key();
        mosaic_rectangle(doc, {0, 0}, {10, 4}, 4, &key);
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 10; ++x) {
                std::array<uint8_t, 4> c, first;
                std::memcpy(c.data(), doc.edit_layer->pixel(x, y), 4);
                std::memcpy(first.data(), doc.edit_layer->pixel(x / 4 * 4, 0), 4);
                ASSERT_EQ(c, first) << x << "," << y;
                seen.insert(c);
            }
        }
    }
    // and the blocks are not tied to one colour
    EXPECT_GE(seen.size(), 4u);
}

// A stroke that starts on plain white and only later reaches the ink: its first blocks do not
// stay white (which would show where the ink begins) but come from the range of the whole
// stroke, like all its others.
TEST(SecureStroke, EveryBlockOfAStrokeComesFromTheRangeOfTheWholeStroke) {
    RgbaImage picture = uniform_picture(240, 60, 255);
    const RgbaImage ink = two_colour_picture(240, 60, {0, 0, 0, 255}, {255, 255, 255, 255});
    for (uint32_t y = 0; y < 60; ++y)
        std::memcpy(&picture.pixels[picture.offset(160, y)], &ink.pixels[ink.offset(160, y)],
                    80 * 4);
    Document doc = opened_document(picture);
    const StrokeKey key = fresh_key();
    apply_brush_dab(doc, {20, 30}, 12, 8, &key);
    apply_brush_segment(doc, {20, 30}, {120, 30}, 12, 8, &key);
    apply_brush_segment(doc, {120, 30}, {220, 30}, 12, 8, &key);
    ASSERT_TRUE(doc.protected_stroke);
    const BlockPalette whole = doc.protected_stroke->palette;
    EXPECT_EQ(whole, palette_of(picture, {0, 0, 240, 60}));
    int left_not_white = 0;
    for (uint32_t y = 0; y < 60; ++y) {
        for (uint32_t x = 0; x < 240; ++x) {
            if (doc.edit_layer->mark(x, y) == kUnwritten) continue;
            const std::array<uint8_t, 4> expected =
                protected_block_colour(key, x / 8, y / 8, 8, whole);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), doc.edit_layer->pixel(x, y)))
                << x << "," << y;
            left_not_white += x < 100 && doc.edit_layer->pixel(x, y)[0] != 255;
        }
    }
    EXPECT_GT(left_not_white, 100);
}

// The range is that of the pixels the brush marks and those bordering them, not of the corners
// of the box around its disc: a red patch in a corner stays out of the blocks.
TEST(SecureStroke, ADabTakesItsColoursFromItsDiscAndBorderOnly) {
    RgbaImage picture = two_colour_picture(80, 80, {0, 0, 0, 255}, {255, 255, 255, 255});
    for (uint32_t y = 20; y < 24; ++y) {
        for (uint32_t x = 20; x < 24; ++x) {
            uint8_t* p = &picture.pixels[picture.offset(x, y)];
            p[0] = 230, p[1] = 0, p[2] = 0;
        }
    }
    Document doc = opened_document(picture);
    const StrokeKey key = fresh_key();
    apply_brush_dab(doc, {40, 40}, 20, 8, &key);
    int written = 0;
    for (uint32_t y = 0; y < 80; ++y) {
        for (uint32_t x = 0; x < 80; ++x) {
            if (doc.edit_layer->mark(x, y) == kUnwritten) continue;
            ++written;
            const uint8_t* p = doc.edit_layer->pixel(x, y);
            ASSERT_EQ(p[0], p[1]) << x << "," << y << " shows the red of the box's corner";
            ASSERT_EQ(p[1], p[2]);
        }
    }
    EXPECT_GT(written, 1000);
}

TEST(SecureStroke, ProtectedStrokesComeBackExactlyThroughTheHistory) {
    Document doc = opened_document(random_picture(80, 60, 3));
    const StrokeKey first_key = fresh_key(), second_key = fresh_key();
    mosaic_rectangle(doc, {0, 0}, {80, 60}, 10, &first_key);
    push_history(doc);
    const RgbaImage first = doc.edit_layer->to_image();
    mosaic_rectangle(doc, {0, 0}, {80, 60}, 10, &second_key);
    push_history(doc);
    const RgbaImage second = doc.edit_layer->to_image();
    EXPECT_NE(first, second) << "another key over the same area gives other offsets";

    undo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), first);
    undo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), make_blank_image(80, 60));
    redo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), first);
    redo(doc);
    EXPECT_EQ(doc.edit_layer->to_image(), second);
}

TEST(SecureStroke, WithoutAKeyTheMosaicIsThePlainOne) {
    const RgbaImage source = random_picture(64, 48, 11);
    Document doc = opened_document(source);
    mosaic_rectangle(doc, {3, 2}, {60, 40}, 8);
    EXPECT_EQ(test::crop(doc.edit_layer->to_image(), {3, 2, 60, 40}),
              mosaic_region(source, 3, 2, 60, 40, 8));
}

}  // namespace
}  // namespace pixveil
