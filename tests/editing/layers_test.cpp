// Composition of the source picture and the edit layer, whole and by area, plain and tiled.
#include "editing/layers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "editing_fixtures.h"

namespace pixveil {
namespace {

using test::crop;
using test::random_picture;

RgbaImage one_pixel(std::array<uint8_t, 4> rgba) {
    return RgbaImage{1, 1, {rgba.begin(), rgba.end()}};
}

TEST(ComposeLayers, OnePixelRule) {
    struct Case {
        const char* rule;
        std::array<uint8_t, 4> source, layer, expected;
    };
    const Case cases[] = {
        // A transparent layer pixel is ignored whatever its colour bytes hold.
        {"alpha 0 keeps the source", {200, 100, 50, 255}, {10, 20, 30, 0}, {200, 100, 50, 255}},
        // Alpha 1 replaces just as 255 does, alpha byte included; nothing is blended.
        {"alpha 1 replaces all four bytes", {200, 100, 50, 255}, {10, 20, 30, 1}, {10, 20, 30, 1}},
        {"alpha 255 replaces", {200, 100, 50, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}},
        // A transparent source stays transparent unless the layer replaces it.
        {"transparent source kept", {1, 2, 3, 0}, {9, 9, 9, 0}, {1, 2, 3, 0}},
        {"transparent source replaced", {1, 2, 3, 0}, {9, 8, 7, 128}, {9, 8, 7, 128}},
    };
    for (const Case& c : cases) {
        const RgbaImage source = one_pixel(c.source);
        const RgbaImage layer = one_pixel(c.layer);
        EXPECT_EQ(compose_layers(source, &layer), one_pixel(c.expected)) << c.rule;
        const EditLayer tiled = EditLayer::from_image(layer);
        EXPECT_EQ(compose_layers(source, tiled), one_pixel(c.expected)) << c.rule;
        EXPECT_EQ(compose_layers_area(source, tiled, {0, 0, 1, 1}), one_pixel(c.expected))
            << c.rule;
    }
}

TEST(ComposeLayers, NullOrBlankLayerGivesTheSource) {
    const RgbaImage source = random_picture(37, 23, 1, test::Alpha::Mixed);
    const RgbaImage blank = make_blank_image(37, 23);
    EXPECT_EQ(compose_layers(source, nullptr), source);
    EXPECT_EQ(compose_layers(source, &blank), source);
    EXPECT_EQ(compose_layers(source, EditLayer(37, 23)), source);
}

// Should the sizes ever differ, only the area both pictures cover comes from the layer.
TEST(ComposeLayers, MismatchedSizesUseTheCommonArea) {
    const RgbaImage source = random_picture(10, 8, 2);
    for (const auto& [lw, lh] : {std::pair{4u, 3u}, std::pair{15u, 12u}, std::pair{15u, 2u}}) {
        const RgbaImage layer = random_picture(lw, lh, 3);
        {
            const RgbaImage out = compose_layers(source, &layer);
            ASSERT_EQ(out.width, 10u);
            ASSERT_EQ(out.height, 8u);
            for (uint32_t y = 0; y < 8; ++y) {
                for (uint32_t x = 0; x < 10; ++x) {
                    const bool from_layer = x < lw && y < lh;
                    EXPECT_TRUE(from_layer ? test::pixel_equals(out, x, y, layer, x, y)
                                           : test::pixel_equals(out, x, y, source, x, y))
                        << lw << "x" << lh << " at " << x << "," << y;
                }
            }
        }
    }
}

// The composition rule written out pixel by pixel, as plainly as it reads.
RgbaImage plain_compose(const RgbaImage& source, const RgbaImage& layer) {
    RgbaImage out = source;
    for (uint32_t y = 0; y < std::min(source.height, layer.height); ++y) {
        for (uint32_t x = 0; x < std::min(source.width, layer.width); ++x) {
            const size_t from = (size_t(y) * layer.width + x) * 4;
            const size_t to = (size_t(y) * source.width + x) * 4;
            if (layer.pixels[from + 3] == 0) continue;
            for (int c = 0; c < 4; ++c)
                out.pixels[to + c] = layer.pixels[from + c];
        }
    }
    return out;
}

// Layers from empty to full, with isolated pixels, short runs, odd widths and whole 64 x 64
// tiles left empty, composed the fast way, the tiled way and the plain way.
TEST(ComposeLayers, MatchesThePlainRuleOnRandomLayers) {
    std::mt19937 rng(21);
    for (int round = 0; round < 60; ++round) {
        const uint32_t w = 1 + rng() % 200, h = 1 + rng() % (round % 2 ? 20 : 150);
        const uint32_t lw = round % 5 == 0 ? 1 + rng() % 80 : w;
        const uint32_t lh = round % 5 == 0 ? 1 + rng() % 30 : h;
        const RgbaImage source = random_picture(w, h, rng(), test::Alpha::Mixed);
        RgbaImage layer = random_picture(lw, lh, rng(), test::Alpha::Mixed);
        const uint32_t keep_in_64 = rng() % 65;  // how many pixels in 64 stay replaced
        for (size_t i = 3; i < layer.pixels.size(); i += 4) {
            if (rng() % 64 >= keep_in_64) layer.pixels[i] = 0;
            // Every third tile holds nothing at all.
            const size_t p = i / 4;
            if ((p % lw / 64 + p / lw / 64) % 3 == 1)
                layer.pixels[i - 3] = 0, layer.pixels[i - 2] = 0, layer.pixels[i - 1] = 0,
                                 layer.pixels[i] = 0;
        }
        ASSERT_EQ(compose_layers(source, &layer), plain_compose(source, layer))
            << "round " << round;
        if (lw != w || lh != h) continue;
        const EditLayer tiled = EditLayer::from_image(layer);
        ASSERT_EQ(tiled.to_image(), layer) << "round " << round;
        ASSERT_EQ(compose_layers(source, tiled), plain_compose(source, layer)) << "round " << round;
    }
}

// The area composition is the crop of the whole one, for areas inside, across and outside
// the picture's edges.
TEST(ComposeLayers, AreaEqualsCropOfWholeOnRandomAreas) {
    std::mt19937 rng(7);
    const RgbaImage source = random_picture(153, 141, 4, test::Alpha::Mixed);
    RgbaImage layer = random_picture(153, 141, 5, test::Alpha::Mixed);
    for (uint32_t y = 64; y < 128; ++y)  // tile row 1 holds no tile
        std::memset(&layer.pixels[layer.offset(0, y)], 0, size_t(153) * 4);
    const EditLayer tiled = EditLayer::from_image(layer);
    const RgbaImage whole = compose_layers(source, &layer);
    const PixelRect picture{0, 0, 153, 141};
    for (int i = 0; i < 300; ++i) {
        const int32_t x0 = int32_t(rng() % 180) - 15, y0 = int32_t(rng() % 170) - 15;
        const PixelRect area{x0, y0, x0 + int32_t(rng() % 140), y0 + int32_t(rng() % 140)};
        const PixelRect clipped = intersected(area, picture);
        const RgbaImage part = compose_layers_area(source, tiled, area);
        ASSERT_EQ(part, crop(whole, clipped))
            << area.x0 << "," << area.y0 << " " << area.x1 << "," << area.y1;
    }
}

}  // namespace
}  // namespace pixveil
