// Brush dabs, rectangles and free-form outlines: which pixels each writes, what it writes
// there (the mosaic of the shape's clipped box), and what each records in the document.
#include "editing/regions.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "editing/layers.h"
#include "editing/mosaic.h"
#include "editing_fixtures.h"

namespace pixveil {
namespace {

using test::opened_document;
using test::random_picture;

// The block size of every case here: the program's default.
constexpr uint32_t kBlockSize = 12;

using Region = std::function<bool(int32_t x, int32_t y)>;

// Checks that the layer holds the mosaic of `box` exactly at the pixels of `region` inside the
// box and is blank everywhere else.
void expect_layer(const Document& doc, const PixelRect& box, const Region& region,
                  const std::string& what) {
    const RgbaImage layer = doc.edit_layer->to_image();
    const RgbaImage mosaic = box.empty() ? RgbaImage{}
                                         : mosaic_region(*doc.source_image, box.x0, box.y0, box.x1,
                                                         box.y1, int32_t(kBlockSize));
    int wrong = 0;
    for (int32_t y = 0; y < int32_t(layer.height) && wrong < 5; ++y) {
        for (int32_t x = 0; x < int32_t(layer.width) && wrong < 5; ++x) {
            const bool inside =
                x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1 && region(x, y);
            const bool ok = inside ? test::pixel_equals(layer, uint32_t(x), uint32_t(y), mosaic,
                                                        uint32_t(x - box.x0), uint32_t(y - box.y0))
                                   : test::is_blank_pixel(layer, uint32_t(x), uint32_t(y));
            if (!ok) {
                ++wrong;
                ADD_FAILURE() << what << ": pixel " << x << "," << y
                              << (inside ? " should hold the mosaic" : " should be blank");
            }
        }
    }
}

// ---- Brush

// The disc of radius r with its boundary, clipped to the picture, and the mosaic of the
// clipped box of the disc.
TEST(BrushDab, WritesTheClippedDiscFromItsBoxMosaic) {
    struct Case {
        const char* rule;
        int32_t cx, cy;
        uint32_t r;
        PixelRect box;  // the disc's bounding box cut at the picture's edges
    };
    const Case cases[] = {
        // At the top-left corner: x, y >= 0 and x^2 + y^2 <= 100, (10, 0) and (0, 10) included.
        {"corner disc", 0, 0, 10, {0, 0, 11, 11}},
        {"inside", 40, 25, 10, {30, 15, 51, 36}},
        // The bottom-right pixel reaches the last column and row.
        {"bottom-right pixel", 79, 49, 12, {67, 37, 80, 50}},
        {"cut by the right edge only", 75, 25, 30, {45, 0, 80, 50}},
        {"larger than the picture", 40, 25, 100, {0, 0, 80, 50}},
        // A centre off the picture (not reachable from the canvas) still writes what falls in.
        {"centre off the picture", -5, 20, 10, {0, 10, 6, 31}},
    };
    for (const Case& c : cases) {
        Document doc = opened_document(random_picture(80, 50, 1));
        const uint64_t generation = doc.edit_generation;
        apply_brush_dab(doc, {c.cx, c.cy}, c.r, kBlockSize);
        const int64_t r = c.r;
        expect_layer(
            doc, c.box,
            [&](int32_t x, int32_t y) {
                const int64_t dx = x - c.cx, dy = y - c.cy;
                return dx * dx + dy * dy <= r * r;
            },
            c.rule);
        EXPECT_EQ(doc.edit_generation, generation + 1) << c.rule;
    }
}

TEST(BrushDab, CornerDiscIncludesItsBoundaryPixels) {
    Document doc = opened_document(random_picture(40, 40, 2));
    apply_brush_dab(doc, {0, 0}, 10, kBlockSize);
    const RgbaImage layer = doc.edit_layer->to_image();
    // The opaque source gives opaque mosaic pixels, so alpha shows the footprint.
    auto written = [&](uint32_t x, uint32_t y) {
        return layer.pixels[layer.offset(x, y) + 3] != 0;
    };
    EXPECT_TRUE(written(10, 0));
    EXPECT_TRUE(written(0, 10));
    EXPECT_TRUE(written(6, 8));   // 36 + 64 = 100, on the circle
    EXPECT_FALSE(written(7, 8));  // 49 + 64 = 113
    EXPECT_FALSE(written(11, 0));
}

TEST(BrushDab, OffThePictureOrWithoutOneChangesNothing) {
    Document doc = opened_document(random_picture(30, 30, 3));
    const uint64_t generation = doc.edit_generation;
    apply_brush_dab(doc, {-50, 10}, 10, kBlockSize);
    EXPECT_EQ(doc.edit_layer->to_image(), make_blank_image(30, 30));
    EXPECT_EQ(doc.edit_generation, generation);

    Document empty;
    apply_brush_dab(empty, {5, 5}, 10, kBlockSize);
    EXPECT_FALSE(empty.edit_layer);
    EXPECT_EQ(empty.edit_generation, 0u);
}

// A dab reports the box it wrote, so the display and the history redo only that.
TEST(BrushDab, ReportsTheBoxItWrote) {
    Document doc = opened_document(random_picture(200, 100, 4));
    take_changed_area(doc);  // what opening changed
    apply_brush_dab(doc, {190, 50}, 20, kBlockSize);
    EXPECT_EQ(doc.changed_area, (PixelRect{170, 30, 200, 71}));
    apply_brush_dab(doc, {100, 10}, 20, kBlockSize);
    EXPECT_EQ(doc.changed_area, (PixelRect{80, 0, 200, 71}));
}

// Going over the same place again rewrites the same blocks, never coarser ones.
TEST(BrushDab, RepeatedDabIsStable) {
    Document doc = opened_document(random_picture(100, 100, 5));
    apply_brush_dab(doc, {50, 50}, 30, kBlockSize);
    const RgbaImage once = doc.edit_layer->to_image();
    apply_brush_dab(doc, {50, 50}, 30, kBlockSize);
    EXPECT_EQ(doc.edit_layer->to_image(), once);
}

// ---- Rectangle

TEST(CommitRectangle, CoversTheGridLinesBetweenItsCorners) {
    struct Case {
        const char* rule;
        PixelPos start, end;
        PixelRect covered;  // empty: nothing written
    };
    const Case cases[] = {
        // Columns 10..19 and rows 5..9: the far corner's column and row stay outside.
        {"drag up and right", {10, 10}, {20, 5}, {10, 5, 20, 10}},
        {"drag up and left", {20, 10}, {10, 5}, {10, 5, 20, 10}},
        // Grid points reach W and H, so a drag to the far corner covers the last column and row.
        {"whole picture", {0, 0}, {60, 40}, {0, 0, 60, 40}},
        {"to the right edge", {50, 10}, {60, 30}, {50, 10, 60, 30}},
        {"to the bottom edge", {5, 40}, {25, 33}, {5, 33, 25, 40}},
        {"a click", {7, 7}, {7, 7}, {}},
        {"along one row", {3, 9}, {30, 9}, {}},
        {"along one column", {4, 2}, {4, 30}, {}},
        // Corners beyond the picture (not reachable from the canvas) are clipped.
        {"clipped", {-10, -10}, {100, 100}, {0, 0, 60, 40}},
        {"wholly outside", {70, 0}, {90, 10}, {}},
    };
    for (const Case& c : cases) {
        Document doc = opened_document(random_picture(60, 40, 6));
        take_changed_area(doc);  // what opening changed
        const uint64_t generation = doc.edit_generation;
        mosaic_rectangle(doc, c.start, c.end, kBlockSize);
        expect_layer(
            doc, c.covered, [](int32_t, int32_t) { return true; }, c.rule);
        EXPECT_EQ(doc.edit_generation, generation + (c.covered.empty() ? 0 : 1)) << c.rule;
        EXPECT_EQ(doc.changed_area, c.covered) << c.rule;
    }
}

// A rectangle large enough that its tiles are written on several threads, straight from the
// mosaic's blocks, holds the same pixels as the mosaic of its box.
TEST(CommitRectangle, LargeRectangleWrittenTileByTileIsTheBoxMosaic) {
    Document doc = opened_document(random_picture(1210, 1100, 8));
    const PixelRect box{5, 7, 1203, 1093};
    mosaic_rectangle(doc, {box.x0, box.y0}, {box.x1, box.y1}, kBlockSize);
    expect_layer(
        doc, box, [](int32_t, int32_t) { return true; }, "large rectangle");
}

TEST(CommitRectangle, NeedsAPicture) {
    Document empty;
    mosaic_rectangle(empty, {1, 1}, {5, 5}, kBlockSize);
    EXPECT_FALSE(empty.edit_layer);
    EXPECT_EQ(empty.edit_generation, 0u);
}

// ---- Free-form outline

// Fills with outlines whose filled rows are known in closed form.
TEST(CommitFreeForm, FillsByTheEvenOddRule) {
    struct Case {
        const char* rule;
        std::vector<PixelPos> points;
        Region filled;
    };
    const Case cases[] = {
        // Row 10 from 10 to 20, narrowing towards x = 15; row 20 (the apex) unfilled.
        {"triangle",
         {{10, 10}, {20, 10}, {15, 20}},
         [](int32_t x, int32_t y) {
             // Crossings 5 + y/2 and (50 - y)/2; both ends included.
             return y >= 10 && y < 20 && 2 * x >= 10 + y && 2 * x <= 50 - y;
         }},
        // A self-crossing bow tie: its two triangles are filled, and the row where the
        // diagonals meet is filled through.
        {"bow tie",
         {{0, 0}, {20, 20}, {20, 0}, {0, 20}},
         [](int32_t x, int32_t y) {
             return y >= 0 && y < 20 && x >= 0 && x <= 20 &&
                    (x <= std::min(y, 20 - y) || x >= std::max(y, 20 - y));
         }},
        // Three points on one column: every crossed row pairs two equal crossings.
        {"one column",
         {{5, 5}, {5, 10}, {5, 15}},
         [](int32_t x, int32_t y) { return x == 5 && y >= 5 && y < 15; }},
        // Only the part inside the picture is written.
        {"square over the top-left corner",
         {{-10, -10}, {8, -10}, {8, 8}, {-10, 8}},
         [](int32_t x, int32_t y) { return x >= 0 && x <= 8 && y >= 0 && y < 8; }},
        // Crossings far beyond the 32-bit range of the picture saturate and are clipped.
        {"square far beyond every edge",
         {{-2000000000, -2000000000},
          {2000000000, -2000000000},
          {2000000000, 2000000000},
          {-2000000000, 2000000000}},
         [](int32_t, int32_t) { return true; }},
        {"square over the bottom-right corner",
         {{90, 50}, {120, 50}, {120, 80}, {90, 80}},
         [](int32_t x, int32_t y) { return x >= 90 && y >= 50; }},
        // An outline along the picture's edges, through the grid points (W, 0), (W, H) and
        // (0, H), covers every pixel, the last column and row included.
        {"outline around the whole picture",
         {{0, 0}, {100, 0}, {100, 60}, {0, 60}},
         [](int32_t, int32_t) { return true; }},
    };
    for (const Case& c : cases) {
        Document doc = opened_document(random_picture(100, 60, 8));
        take_changed_area(doc);  // what opening changed
        const uint64_t generation = doc.edit_generation;
        mosaic_outline(doc, c.points, kBlockSize);
        int32_t minx = INT32_MAX, maxx = INT32_MIN, miny = INT32_MAX, maxy = INT32_MIN;
        for (const PixelPos& p : c.points) {
            minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
            miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
        }
        const PixelRect box{std::max(minx, 0), std::max(miny, 0), std::min(maxx, 99) + 1,
                            std::min(maxy, 59) + 1};
        expect_layer(doc, box, c.filled, c.rule);
        EXPECT_EQ(doc.edit_generation, generation + 1) << c.rule;
    }
}

// The star's five points are filled and the pentagon in its middle is not.
TEST(CommitFreeForm, StarLeavesItsMiddleOpen) {
    Document doc = opened_document(random_picture(100, 100, 9));
    const std::vector<PixelPos> star{{50, 10}, {74, 82}, {12, 38}, {88, 38}, {26, 82}};
    mosaic_outline(doc, star, kBlockSize);
    const RgbaImage layer = doc.edit_layer->to_image();
    auto written = [&](uint32_t x, uint32_t y) {
        return layer.pixels[layer.offset(x, y) + 3] != 0;
    };
    for (const auto& [x, y] :
         {std::pair{50u, 20u}, {20u, 40u}, {80u, 40u}, {30u, 75u}, {70u, 75u}}) {
        EXPECT_TRUE(written(x, y)) << "arm at " << x << "," << y;
    }
    for (const auto& [x, y] :
         {std::pair{50u, 50u}, {45u, 45u}, {55u, 58u}, {50u, 5u}, {50u, 80u}}) {
        EXPECT_FALSE(written(x, y)) << x << "," << y;
    }
}

// The crossing is computed in single precision as (xb - xa) * ((y - ya) / (yb - ya)) + xa,
// from the edge's first point. For the edge (0, 0) -> (13, 13) that gives 7.00000048 on row 7,
// so the row starts at 8; drawn the other way round the edge gives 7 there, and 5.99999952 on
// row 6, which still rounds up to 6.
TEST(CommitFreeForm, CrossingsFollowTheSinglePrecisionOrder) {
    struct Case {
        const char* rule;
        std::vector<PixelPos> points;
        int32_t first_x_of_row[3];  // rows 6, 7, 8
    };
    const Case cases[] = {
        {"edge drawn downward", {{0, 0}, {13, 13}, {30, 0}}, {6, 8, 8}},
        {"edge drawn upward", {{30, 0}, {13, 13}, {0, 0}}, {6, 7, 8}},
    };
    for (const Case& c : cases) {
        Document doc = opened_document(random_picture(40, 20, 10));
        mosaic_outline(doc, c.points, kBlockSize);
        const RgbaImage layer = doc.edit_layer->to_image();
        for (int k = 0; k < 3; ++k) {
            const uint32_t y = uint32_t(6 + k);
            uint32_t first = 0;
            while (first < 40 && layer.pixels[layer.offset(first, y) + 3] == 0)
                ++first;
            EXPECT_EQ(int32_t(first), c.first_x_of_row[k]) << c.rule << ", row " << y;
        }
    }
}

TEST(CommitFreeForm, DegenerateOutlinesWriteNothing) {
    struct Case {
        const char* rule;
        std::vector<PixelPos> points;
        bool counts_as_write;  // reached the fill, so the generation moves
    };
    const Case cases[] = {
        {"no points", {}, false},
        {"two points", {{1, 1}, {30, 20}}, false},
        {"all on one row", {{1, 5}, {10, 5}, {20, 5}, {3, 5}}, true},
        {"wholly left of the picture", {{-30, 1}, {-10, 1}, {-20, 20}}, false},
        {"wholly below the picture", {{5, 70}, {25, 70}, {15, 90}}, false},
    };
    for (const Case& c : cases) {
        Document doc = opened_document(random_picture(40, 40, 11));
        take_changed_area(doc);  // what opening changed
        const uint64_t generation = doc.edit_generation;
        mosaic_outline(doc, c.points, kBlockSize);
        EXPECT_EQ(doc.edit_layer->to_image(), make_blank_image(40, 40)) << c.rule;
        EXPECT_EQ(doc.edit_generation, generation + (c.counts_as_write ? 1 : 0)) << c.rule;
        EXPECT_TRUE(doc.changed_area.empty()) << c.rule;
    }
}

// A speck of ink on a transparent picture (a dot, the fringe of a signature) makes a block whose
// mean alpha rounds to 0. The plain mosaic writes that transparent block, and the composed
// picture must show it, not the speck under it.
TEST(Regions, AFullyTransparentBlockStillHidesTheSpeckUnderIt) {
    RgbaImage source = make_blank_image(48, 48);  // transparent
    uint8_t* speck = &source.pixels[source.offset(30, 7)];
    speck[0] = 200, speck[1] = 10, speck[2] = 10, speck[3] = 255;
    Document doc = opened_document(source);
    mosaic_rectangle(doc, {0, 0}, {48, 48}, 24);
    const RgbaImage plain = mosaic_region(source, 0, 0, 48, 48, 24);
    ASSERT_EQ(plain.pixels[plain.offset(30, 7) + 3], 0) << "the fixture no longer makes alpha 0";
    EXPECT_EQ(test::crop(doc.edit_layer->to_image(), {0, 0, 48, 48}), plain);
    const RgbaImage composed = compose_layers(*doc.source_image, *doc.edit_layer);
    EXPECT_EQ(composed.pixels[composed.offset(30, 7) + 3], 0);
}

}  // namespace
}  // namespace pixveil
