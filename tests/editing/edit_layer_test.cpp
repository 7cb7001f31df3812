// The tiled edit layer against a plain full-size one: sequences of dabs, rectangles and
// outlines at and across tile boundaries, with undo and redo, on pictures whose sizes are not
// multiples of 64. After every step the layer, its composition and the history hold exactly
// the bytes the plain model gives.
#include "editing/edit_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "editing/history.h"
#include "editing/layers.h"
#include "editing/mosaic.h"
#include "editing/regions.h"
#include "editing_fixtures.h"

namespace pixveil {
namespace {

using test::opened_document;
using test::random_picture;

enum class Kind { Dab, Rectangle, Outline, Undo, Redo };

struct Step {
    Kind kind;
    std::vector<PixelPos> points;  // dab centre; rectangle corners; outline points
    uint32_t size = 0;             // dab radius
    uint32_t block = 8;
};

Step dab(int32_t x, int32_t y, uint32_t r, uint32_t block = 8) {
    return {Kind::Dab, {{x, y}}, r, block};
}
Step rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t block = 8) {
    return {Kind::Rectangle, {{x0, y0}, {x1, y1}}, 0, block};
}
Step outline(std::vector<PixelPos> points) {
    return {Kind::Outline, std::move(points), 0, 8};
}
const Step kUndo{Kind::Undo, {}, 0, 0};
const Step kRedo{Kind::Redo, {}, 0, 0};

// The plain model of one stroke: the mosaic of the shape's box written where the shape is.
void plain_stroke(RgbaImage& layer, const RgbaImage& source, const Step& step) {
    const PixelRect picture{0, 0, int32_t(source.width), int32_t(source.height)};
    if (step.kind == Kind::Rectangle) {
        const PixelRect box = intersected({std::min(step.points[0].x, step.points[1].x),
                                           std::min(step.points[0].y, step.points[1].y),
                                           std::max(step.points[0].x, step.points[1].x),
                                           std::max(step.points[0].y, step.points[1].y)},
                                          picture);
        if (box.empty()) return;
        const RgbaImage m =
            mosaic_region(source, box.x0, box.y0, box.x1, box.y1, int32_t(step.block));
        copy_rect(m.pixels.data(), size_t(m.width) * 4,
                  &layer.pixels[layer.offset(uint32_t(box.x0), uint32_t(box.y0))],
                  size_t(layer.width) * 4, size_t(m.width) * 4, m.height);
        return;
    }
    const PixelPos c = step.points[0];
    const int32_t r = int32_t(step.size);
    const PixelRect box = intersected({c.x - r, c.y - r, c.x + r + 1, c.y + r + 1}, picture);
    if (box.empty()) return;
    const RgbaImage m = mosaic_region(source, box.x0, box.y0, box.x1, box.y1, int32_t(step.block));
    for (int32_t y = box.y0; y < box.y1; ++y) {
        for (int32_t x = box.x0; x < box.x1; ++x) {
            const int64_t dx = x - c.x, dy = y - c.y;
            if (dx * dx + dy * dy > int64_t(r) * r) continue;
            std::memcpy(&layer.pixels[layer.offset(uint32_t(x), uint32_t(y))],
                        &m.pixels[m.offset(uint32_t(x - box.x0), uint32_t(y - box.y0))], 4);
        }
    }
}

struct Case {
    const char* rule;
    uint32_t width, height;
    std::vector<Step> steps;
};

TEST(EditLayer, TiledStrokesMatchThePlainLayer) {
    const Case cases[] = {
        // A dab centred on a tile corner writes parts of four tiles.
        {"dab on a tile corner", 150, 100, {dab(64, 64, 10), kUndo, kRedo}},
        // Rectangles whose edges fall exactly on, just before and just after tile edges.
        {"rectangles on tile edges",
         200,
         130,
         {rectangle(0, 0, 64, 64), rectangle(63, 63, 129, 65), rectangle(127, 1, 128, 130), kUndo,
          kUndo, kRedo, rectangle(64, 64, 200, 130)}},
        // The last tile column and row are narrower and shorter than 64.
        {"edge tiles of a size not a multiple of 64",
         131,
         67,
         {rectangle(100, 50, 131, 67, 5), dab(130, 66, 7), kUndo, dab(0, 66, 3), kUndo, kUndo,
          kRedo}},
        // A rectangle over the whole picture, its undo and its redo.
        {"whole picture", 190, 70, {dab(20, 20, 5), rectangle(0, 0, 190, 70, 12), kUndo, kRedo}},
        // An outline across several tiles, then undone under a new stroke.
        {"outline across tiles",
         210,
         140,
         {outline({{5, 5}, {200, 30}, {120, 135}, {10, 100}}), dab(128, 64, 30), kUndo, kUndo,
          rectangle(60, 60, 70, 70), kRedo}},
        // A picture narrower than one tile and one pixel high.
        {"one row", 1, 1, {rectangle(0, 0, 1, 1, 4), kUndo, kRedo}},
        {"thin", 70, 1, {dab(64, 0, 3), rectangle(60, 0, 70, 1), kUndo}},
    };
    for (const Case& c : cases) {
        const RgbaImage source =
            random_picture(c.width, c.height, c.width * 7 + c.height, test::Alpha::Mixed);
        Document doc = opened_document(source);
        std::vector<RgbaImage> plain_history{make_blank_image(c.width, c.height)};
        size_t index = 0;
        RgbaImage plain = plain_history[0];
        for (size_t s = 0; s < c.steps.size(); ++s) {
            const Step& step = c.steps[s];
            switch (step.kind) {
                case Kind::Dab:
                    apply_brush_dab(doc, step.points[0], step.size, step.block);
                    plain_stroke(plain, source, step);
                    break;
                case Kind::Rectangle:
                    mosaic_rectangle(doc, step.points[0], step.points[1], step.block);
                    plain_stroke(plain, source, step);
                    break;
                case Kind::Outline: {
                    // The plain model of an outline's inside is the region code itself, so
                    // here only what lies outside its box is checked to stay as it was.
                    mosaic_outline(doc, step.points, step.block);
                    const RgbaImage after = doc.edit_layer->to_image();
                    for (uint32_t y = 0; y < c.height; ++y) {
                        for (uint32_t x = 0; x < c.width; ++x) {
                            bool inside_box = false;
                            int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
                            for (const PixelPos& p : step.points) {
                                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                                y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
                            }
                            inside_box = int32_t(x) >= x0 && int32_t(x) <= x1 && int32_t(y) >= y0 &&
                                         int32_t(y) <= y1;
                            if (!inside_box) {
                                ASSERT_TRUE(test::pixel_equals(after, x, y, plain, x, y)) << c.rule;
                            }
                        }
                    }
                    plain = after;
                    break;
                }
                case Kind::Undo:
                    undo(doc);
                    if (index > 0) plain = plain_history[--index];
                    break;
                case Kind::Redo:
                    redo(doc);
                    if (index + 1 < plain_history.size()) plain = plain_history[++index];
                    break;
            }
            if (step.kind != Kind::Undo && step.kind != Kind::Redo) {
                push_history(doc);
                plain_history.resize(index + 1);
                plain_history.push_back(plain);
                index = plain_history.size() - 1;
            }
            ASSERT_EQ(doc.edit_layer->to_image(), plain) << c.rule << ", step " << s;
            ASSERT_EQ(compose_layers(source, *doc.edit_layer), compose_layers(source, &plain))
                << c.rule << ", step " << s;
            for (size_t e = 0; e < plain_history.size(); ++e) {
                ASSERT_EQ(doc.history[e].to_image(), plain_history[e])
                    << c.rule << ", step " << s << ", entry " << e;
            }
            // Memory follows what was written: a tile exists only where a byte is not 0.
            for (size_t t = 0; t < doc.edit_layer->tile_count(); ++t) {
                const PixelRect r = doc.edit_layer->grid().rect(t);
                bool written = false;
                for (int32_t y = r.y0; y < r.y1 && !written; ++y) {
                    for (int32_t x = r.x0; x < r.x1 && !written; ++x)
                        written = plain.pixels[plain.offset(uint32_t(x), uint32_t(y)) + 3] != 0;
                }
                if (!written) {
                    EXPECT_TRUE(tile_is_transparent(doc.edit_layer->tile(t)))
                        << c.rule << ", step " << s << ", tile " << t;
                }
            }
        }
    }
}

// Reading a pixel of a missing tile gives zero bytes; writing one makes just that tile.
TEST(EditLayer, MissingTilesReadAsTransparent) {
    EditLayer layer(130, 70);
    EXPECT_EQ(layer.tile_count(), 3u * 2u);
    EXPECT_EQ(layer.tile_bytes(), 0u);
    const uint8_t* p = layer.pixel(129, 69);
    EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0);
    layer.writable_pixel(129, 69)[3] = 7;
    EXPECT_EQ(layer.tile_bytes(), 2u * 6u * 4u) << "the corner tile is 2 x 6 pixels";
    EXPECT_EQ(layer.pixel(129, 69)[3], 7);
    EXPECT_EQ(layer.tile(0), nullptr);
    EXPECT_EQ(EditLayer::from_image(layer.to_image()), layer);
    EXPECT_FALSE(EditLayer(130, 70) == layer);
}

}  // namespace
}  // namespace pixveil
