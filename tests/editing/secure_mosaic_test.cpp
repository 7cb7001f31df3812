// The mosaic protected against guessing: the keyed hash it draws from, the block offsets, and
// how the region operations write them under a stroke's key.
#include "editing/secure_mosaic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

TEST(BlockOffsets, ClampedOnesAreUniformWithinTheAmplitude) {
    std::string error;
    const std::optional<StrokeKey> key = draw_stroke_key(error);
    ASSERT_TRUE(key) << error;
    for (OffsetChannels channels : {OffsetChannels::Shared, OffsetChannels::Independent}) {
        const BlockOffsetParams params{OffsetWrap::Clamp, 5, channels};
        std::array<int, 11> seen{};
        int channels_differ = 0;
        for (uint32_t row = 0; row < 40; ++row) {
            for (uint32_t column = 0; column < 40; ++column) {
                const int32_t r = block_offset(*key, column, row, 0, params);
                ASSERT_GE(r, -5);
                ASSERT_LE(r, 5);
                ++seen[size_t(r + 5)];
                channels_differ += r != block_offset(*key, column, row, 2, params);
            }
        }
        // 1600 draws over 11 values: each value about 145 times
        for (int count : seen)
            EXPECT_GT(count, 90);
        if (channels == OffsetChannels::Shared)
            EXPECT_EQ(channels_differ, 0);
        else
            EXPECT_GT(channels_differ, 1200);
    }
}

TEST(BlockOffsets, AroundTheCircleEveryChannelTakesAllValuesOnItsOwn) {
    std::string error;
    const std::optional<StrokeKey> key = draw_stroke_key(error);
    ASSERT_TRUE(key) << error;
    // The defaults: every channel's offset uniform over 0..255, drawn apart from the others.
    std::array<std::array<int, 256>, 3> seen{};
    std::array<int, 3> equal_to_next{};
    for (uint32_t row = 0; row < 160; ++row) {
        for (uint32_t column = 0; column < 160; ++column) {
            std::array<int32_t, 3> offset{};
            for (int k = 0; k < 3; ++k) {
                offset[size_t(k)] = block_offset(*key, column, row, k);
                ASSERT_GE(offset[size_t(k)], 0);
                ASSERT_LE(offset[size_t(k)], 255);
                ++seen[size_t(k)][size_t(offset[size_t(k)])];
            }
            for (int k = 0; k < 3; ++k)
                equal_to_next[size_t(k)] += offset[size_t(k)] == offset[size_t((k + 1) % 3)];
        }
    }
    // 25,600 draws over 256 values: each about 100 times; two channels agree about 100 times.
    for (const auto& channel : seen) {
        for (int count : channel)
            EXPECT_GT(count, 50);
    }
    for (int equal : equal_to_next)
        EXPECT_LT(equal, 200);
}

TEST(BlockOffsets, AroundTheCircleAValuePushedPastWhiteComesRoundFromBlack) {
    // A whole picture of one grey: the plain mosaic is that grey, so each written channel is
    // (grey + offset) mod 256 and never stuck at 0 or 255 as a clamp would leave it.
    std::string error;
    const std::optional<StrokeKey> key = draw_stroke_key(error);
    ASSERT_TRUE(key) << error;
    RgbaImage mosaic = uniform_picture(64, 64, 250);
    add_block_offsets(mosaic, 64, 64, {0, 0, 64, 64}, 4, *key);
    int wrapped = 0;
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            const uint8_t* p = &mosaic.pixels[mosaic.offset(x, y)];
            for (int k = 0; k < 3; ++k) {
                const int32_t offset = block_offset(*key, x / 4, y / 4, k);
                ASSERT_EQ(p[k], (250 + offset) % 256);
                wrapped += 250 + offset > 255;
            }
            ASSERT_EQ(p[3], 255);
        }
    }
    EXPECT_GT(wrapped, 0);
}

TEST(StrokeKey, IsFreshEveryTime) {
    std::string error;
    std::set<std::array<uint64_t, 2>> keys;
    for (int i = 0; i < 100; ++i)
        keys.insert(draw_stroke_key(error).value().words);
    EXPECT_EQ(keys.size(), 100u);
}

// On a uniform picture the plain mosaic is the picture itself, so what a protected stroke
// writes is the grey plus its block's offset.
void expect_grey_plus_block_offsets(const Document& doc, const StrokeKey& key, uint32_t s,
                                    uint8_t grey, const PixelRect& written) {
    const RgbaImage layer = doc.edit_layer->to_image();
    int nonzero = 0;
    for (int32_t y = written.y0; y < written.y1; ++y) {
        for (int32_t x = written.x0; x < written.x1; ++x) {
            const uint8_t* p = &layer.pixels[layer.offset(uint32_t(x), uint32_t(y))];
            if (p[3] == 0) continue;
            for (int k = 0; k < 3; ++k) {
                const int32_t offset = block_offset(key, uint32_t(x) / s, uint32_t(y) / s, k);
                nonzero += offset != 0;
                ASSERT_EQ(p[k], (grey + offset) % 256) << x << "," << y;
            }
            ASSERT_EQ(p[3], 255);
        }
    }
    EXPECT_GT(nonzero, 0);
}

TEST(SecureStroke, OverlappingDabsUnderOneKeyGiveABlockOneOffset) {
    Document doc = opened_document(uniform_picture(96, 64, 120));
    const StrokeKey key = fresh_key();
    apply_brush_dab(doc, {30, 30}, 12, 8, &key);
    apply_brush_dab(doc, {38, 34}, 12, 8, &key);  // overlaps the first disc
    apply_brush_dab(doc, {46, 30}, 12, 8, &key);
    expect_grey_plus_block_offsets(doc, key, 8, 120, {0, 0, 96, 64});
}

TEST(SecureStroke, TheGapOfAQuickSwipeIsProtectedToo) {
    // On a flat grey picture the plain mosaic is the same grey, so every block of the covered
    // gap between two far-apart dabs that kept it went without an offset.
    Document doc = opened_document(uniform_picture(240, 80, 128));
    const StrokeKey key = fresh_key();
    apply_brush_dab(doc, {20, 40}, 10, 8, &key);
    apply_brush_segment(doc, {20, 40}, {220, 40}, 10, 8, &key);
    int blocks = 0, plain = 0;
    for (int32_t x = 44; x < 196; x += 8) {
        ++blocks;
        plain += doc.edit_layer->pixel(uint32_t(x), 40)[0] == 128;
    }
    EXPECT_LE(plain, blocks / 8) << plain << " of " << blocks << " gap blocks have no offset";
}

TEST(SecureStroke, RectangleIsThePlainMosaicPlusTheBlockOffsets) {
    // a picture with transparent pixels and an edge block cut by the picture's right side
    const RgbaImage source = random_picture(70, 45, 7, test::Alpha::Mixed);
    Document doc = opened_document(source);
    const StrokeKey key = fresh_key();
    mosaic_rectangle(doc, {5, 3}, {70, 45}, 12, &key);
    const PixelRect box{5, 3, 70, 45};
    RgbaImage expected = mosaic_region(source, box.x0, box.y0, box.x1, box.y1, 12);
    const RgbaImage plain = expected;
    add_block_offsets(expected, 70, 45, box, 12, key);
    EXPECT_EQ(test::crop(doc.edit_layer->to_image(), box), expected);
    EXPECT_NE(expected, plain);
    // Every protected pixel is opaque, so no filtered alpha tells the shapes under it.
    for (size_t i = 0; i < plain.pixels.size(); i += 4)
        ASSERT_EQ(expected.pixels[i + 3], 255);
}

// A free-form outline under a key writes the pixels the plain outline writes, each channel of
// each the plain mosaic's plus its block's offset modulo 256, the offset drawn for the block's
// place on the image-wide grid, and opaque.
// The outline is concave and crosses itself, and runs out of the picture at the top, left and
// right; the picture's sides are whole blocks, so every block is on the grid.
TEST(SecureStroke, OutlineIsThePlainOutlinePlusTheBlockOffsets) {
    const std::vector<PixelPos> outline = {{-10, 5},   {90, -8},  {60, 50},  {200, 30},
                                           {170, 100}, {100, 70}, {20, 115}, {40, 60}};
    for (const uint32_t block : {1u, 10u, 12u}) {
        const RgbaImage source = random_picture(180, 120, 31, test::Alpha::Mixed);
        Document plain_doc = opened_document(source);
        Document keyed_doc = opened_document(source);
        const StrokeKey key = fresh_key();
        mosaic_outline(plain_doc, outline, block);
        mosaic_outline(keyed_doc, outline, block, &key);
        const RgbaImage plain = plain_doc.edit_layer->to_image();
        const RgbaImage keyed = keyed_doc.edit_layer->to_image();
        int written = 0, offset_changed = 0;
        for (uint32_t y = 0; y < 120; ++y) {
            for (uint32_t x = 0; x < 180; ++x) {
                const uint8_t* p = &plain.pixels[plain.offset(x, y)];
                const uint8_t* k = &keyed.pixels[keyed.offset(x, y)];
                ASSERT_EQ(test::is_blank_pixel(plain, x, y), test::is_blank_pixel(keyed, x, y))
                    << "block " << block << ", pixel " << x << "," << y;
                if (test::is_blank_pixel(plain, x, y)) continue;
                ASSERT_EQ(k[3], 255) << "block " << block << ", pixel " << x << "," << y;
                ++written;
                for (int c = 0; c < 3; ++c) {
                    const int32_t offset = block_offset(key, x / block, y / block, c);
                    ASSERT_EQ(k[c], (p[c] + offset) % 256)
                        << "block " << block << ", pixel " << x << "," << y << ", channel " << c;
                    offset_changed += k[c] != p[c];
                }
            }
        }
        // The outline covers a good part of the picture, and the offsets show.
        EXPECT_GT(written, 180 * 120 / 4) << "block " << block;
        EXPECT_GT(offset_changed, written) << "block " << block;
    }
}

TEST(SecureStroke, BlocksWidenedAtThePictureEdgeKeepOneColour) {
    // 10 columns, block 4: the filter makes two blocks of five columns; each stays one colour
    Document doc = opened_document(uniform_picture(10, 4, 200));
    std::set<std::vector<uint8_t>> left, right;
    for (int attempt = 0; attempt < 20 && left.size() + right.size() < 3; ++attempt) {
        const StrokeKey key = fresh_key();
        mosaic_rectangle(doc, {0, 0}, {10, 4}, 4, &key);
        const RgbaImage layer = doc.edit_layer->to_image();
        std::set<std::vector<uint8_t>> l, r;
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 10; ++x) {
                const uint8_t* p = &layer.pixels[layer.offset(x, y)];
                (x < 5 ? l : r).insert(std::vector<uint8_t>(p, p + 4));
            }
        }
        ASSERT_EQ(l.size(), 1u);
        ASSERT_EQ(r.size(), 1u);
        left.insert(*l.begin());
        right.insert(*r.begin());
    }
    // and the two blocks are not tied to one offset
    EXPECT_GT(left.size() + right.size(), 2u);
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
