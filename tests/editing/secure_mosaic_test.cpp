// The mosaic protected against guessing: the keyed hash it draws from, the block offsets, how
// the tools write them under one key per stroke, and how the history keeps them.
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

using test::opened_state;
using test::random_picture;

RgbaImage uniform_picture(uint32_t w, uint32_t h, uint8_t grey, uint8_t alpha = 255) {
    RgbaImage img = make_blank_image(w, h);
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        img.pixels[i] = img.pixels[i + 1] = img.pixels[i + 2] = grey;
        img.pixels[i + 3] = alpha;
    }
    return img;
}

AppState secure_state(RgbaImage source, uint32_t block = 8) {
    AppState state = opened_state(std::move(source));
    state.secure_mosaic = true;
    state.mosaic_size = block;
    return state;
}

void rectangle_stroke(AppState& state, PixelPos a, PixelPos b) {
    state.tool = Tool::RectSelect;
    state.rect_start = a;
    state.rect_end = b;
    end_stroke(state);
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

TEST(BlockOffsets, AreUniformWithinTheAmplitude) {
    std::string error;
    const std::optional<StrokeKey> key = draw_stroke_key(error);
    ASSERT_TRUE(key) << error;
    for (OffsetChannels channels : {OffsetChannels::Shared, OffsetChannels::Independent}) {
        const BlockOffsetParams params{5, channels};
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

TEST(StrokeKey, IsFreshEveryTime) {
    std::string error;
    std::set<std::array<uint64_t, 2>> keys;
    for (int i = 0; i < 100; ++i)
        keys.insert(draw_stroke_key(error).value().words);
    EXPECT_EQ(keys.size(), 100u);
}

// On a uniform picture the plain mosaic is the picture itself, so what a protected stroke
// writes is the grey plus its block's offset.
void expect_grey_plus_block_offsets(const AppState& state, const StrokeKey& key, uint8_t grey,
                                    const PixelRect& written) {
    const RgbaImage& layer = *state.edit_layer;
    const uint32_t s = state.mosaic_size;
    int nonzero = 0;
    for (int32_t y = written.y0; y < written.y1; ++y) {
        for (int32_t x = written.x0; x < written.x1; ++x) {
            const uint8_t* p = &layer.pixels[layer.offset(uint32_t(x), uint32_t(y))];
            if (p[3] == 0) continue;
            const int32_t offset = block_offset(key, uint32_t(x) / s, uint32_t(y) / s, 0);
            nonzero += offset != 0;
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(p[k], std::clamp(grey + offset, 0, 255)) << x << "," << y;
            ASSERT_EQ(p[3], 255);
        }
    }
    EXPECT_GT(nonzero, 0);
}

TEST(SecureStroke, OverlappingDabsOfOneStrokeGiveABlockOneOffset) {
    AppState state = secure_state(uniform_picture(96, 64, 120));
    state.brush_size = 12;
    apply_brush_dab(state, 30, 30);
    apply_brush_dab(state, 38, 34);  // overlaps the first disc
    apply_brush_dab(state, 46, 30);
    ASSERT_TRUE(state.stroke_key);
    const StrokeKey key = *state.stroke_key;
    expect_grey_plus_block_offsets(state, key, 120, {0, 0, 96, 64});
    end_stroke(state);
    EXPECT_FALSE(state.stroke_key) << "the next stroke must draw its own key";
}

TEST(SecureStroke, RectangleIsThePlainMosaicPlusTheBlockOffsets) {
    // a picture with transparent pixels and an edge block cut by the picture's right side
    const RgbaImage source = random_picture(70, 45, 7, test::Alpha::Mixed);
    AppState state = secure_state(source, 12);
    state.rect_start = PixelPos{5, 3};
    state.rect_end = PixelPos{70, 45};
    commit_rectangle(state);
    ASSERT_TRUE(state.stroke_key);
    const PixelRect box{5, 3, 70, 45};
    RgbaImage expected = mosaic_region(source, box.x0, box.y0, box.x1, box.y1, 12);
    const RgbaImage plain = expected;
    add_block_offsets(expected, 70, 45, box, 12, *state.stroke_key);
    EXPECT_EQ(test::crop(*state.edit_layer, box), expected);
    EXPECT_NE(expected, plain);
    for (size_t i = 0; i < plain.pixels.size(); i += 4) {
        // alpha is never changed, nor a transparent pixel at all
        ASSERT_EQ(expected.pixels[i + 3], plain.pixels[i + 3]);
        if (plain.pixels[i + 3] == 0) {
            ASSERT_TRUE(std::equal(&plain.pixels[i], &plain.pixels[i + 4], &expected.pixels[i]));
        }
    }
}

TEST(SecureStroke, BlocksWidenedAtThePictureEdgeKeepOneColour) {
    // 10 columns, block 4: the filter makes two blocks of five columns; each stays one colour
    AppState state = secure_state(uniform_picture(10, 4, 200), 4);
    std::set<std::vector<uint8_t>> left, right;
    for (int attempt = 0; attempt < 20 && left.size() + right.size() < 3; ++attempt) {
        rectangle_stroke(state, {0, 0}, {10, 4});
        const RgbaImage& layer = *state.edit_layer;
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

TEST(SecureStroke, EachStrokeDrawsNewOffsetsAndRedoGivesBackTheSamePixels) {
    AppState state = secure_state(random_picture(80, 60, 3), 10);
    rectangle_stroke(state, {0, 0}, {80, 60});
    const RgbaImage first = *state.edit_layer;
    rectangle_stroke(state, {0, 0}, {80, 60});
    const RgbaImage second = *state.edit_layer;
    EXPECT_NE(first, second) << "a second stroke over the same area must draw new offsets";

    undo(state);
    EXPECT_EQ(*state.edit_layer, first);
    undo(state);
    EXPECT_EQ(*state.edit_layer, make_blank_image(80, 60));
    redo(state);
    EXPECT_EQ(*state.edit_layer, first);
    redo(state);
    EXPECT_EQ(*state.edit_layer, second);
}

TEST(SecureStroke, TheGapOfAQuickSwipeIsProtectedToo) {
    // On a flat grey picture the plain mosaic is the same grey, so every block of the covered
    // gap between two far-apart dabs that kept it went without an offset.
    AppState state = secure_state(uniform_picture(240, 80, 128));
    state.brush_size = 10;
    apply_brush_dab(state, 20, 40);
    apply_brush_segment(state, {20, 40}, {220, 40});
    int blocks = 0, plain = 0;
    for (int32_t x = 44; x < 196; x += 8) {
        ++blocks;
        plain += state.edit_layer->pixels[state.edit_layer->offset(uint32_t(x), 40)] == 128;
    }
    EXPECT_LE(plain, blocks / 8) << plain << " of " << blocks << " gap blocks have no offset";
}

TEST(SecureStroke, OffTheToolsWriteThePlainMosaic) {
    const RgbaImage source = random_picture(64, 48, 11);
    AppState state = opened_state(source);
    state.mosaic_size = 8;
    rectangle_stroke(state, {3, 2}, {60, 40});
    EXPECT_EQ(test::crop(*state.edit_layer, {3, 2, 60, 40}),
              mosaic_region(source, 3, 2, 60, 40, 8));
    EXPECT_FALSE(state.stroke_key);
}

}  // namespace
}  // namespace pixveil
