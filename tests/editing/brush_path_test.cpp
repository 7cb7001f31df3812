// The brush's path between frames: the rows of the capsule around a segment, and a stroke of
// far-apart dabs covering every pixel within the radius of its path.
#include "editing/brush_path.h"
#include "editing/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "editing/mosaic.h"
#include "editing/regions.h"
#include "editing_fixtures.h"

namespace pixveil {
namespace {

using test::opened_document;

// A document with the brush's two sizes, as the brush tool strokes it.
struct BrushState {
    Document document;
    struct {
        uint32_t brush_size = 30;
        uint32_t mosaic_size = 12;
    } tools;
};

BrushState opened_state(RgbaImage picture) {
    return BrushState{opened_document(std::move(picture)), {}};
}

void apply_brush_dab(BrushState& state, int32_t x, int32_t y) {
    apply_brush_dab(state.document, {x, y}, state.tools.brush_size, state.tools.mosaic_size);
}

void apply_brush_segment(BrushState& state, PixelPos from, PixelPos to) {
    apply_brush_segment(state.document, from, to, state.tools.brush_size, state.tools.mosaic_size);
}
using test::random_picture;

// Squared distance from pixel (x, y) to the segment a-b, in double precision.
double distance2_to_segment(double x, double y, PixelPos a, PixelPos b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - x, ey = a.y + t * dy - y;
    return ex * ex + ey * ey;
}

// Within r of the polyline. Exact squared distances here are fractions with denominators
// below 10^6, so the tolerance takes in those exactly at r and nothing beyond.
bool near_path(const std::vector<PixelPos>& path, int64_t r, int32_t x, int32_t y) {
    for (size_t k = 0; k + 1 < path.size(); ++k) {
        if (distance2_to_segment(x, y, path[k], path[k + 1]) <= double(r * r) + 1e-7) return true;
    }
    return path.size() == 1 && distance2_to_segment(x, y, path[0], path[0]) <= double(r * r) + 1e-7;
}

bool masked(const BrushState& state, int32_t x, int32_t y) {
    return state.document.edit_layer->pixel(uint32_t(x), uint32_t(y))[3] != 0;
}

// A stroke as the canvas makes it: a dab at the first position, then a segment to each next.
void stroke(BrushState& state, const std::vector<PixelPos>& path) {
    apply_brush_dab(state, path[0].x, path[0].y);
    for (size_t k = 1; k < path.size(); ++k)
        apply_brush_segment(state, path[k - 1], path[k]);
}

// ---- Capsule rows

TEST(CapsuleRow, HoldsExactlyThePixelsWithinTheRadius) {
    // Worked by hand: a horizontal segment, a single point, a diagonal.
    struct Case {
        const char* rule;
        PixelPos from, to;
        int64_t r, y;
        PixelRun expected;
    };
    const Case cases[] = {
        {"on the segment's own row, out to both end caps", {0, 0}, {10, 0}, 3, 0, {-3, 13}},
        {"the row at distance r runs between the ends", {0, 0}, {10, 0}, 3, 3, {0, 10}},
        // 2^2 + 2^2 <= 9 but 3^2 + 2^2 > 9 at the caps.
        {"a row between", {0, 0}, {10, 0}, 3, 2, {-2, 12}},
        {"beyond the radius", {0, 0}, {10, 0}, 3, 4, {}},
        {"a point is a disc: 4^2 + 3^2 = 25", {7, 7}, {7, 7}, 5, 10, {3, 11}},
        // Row 0 of the diagonal to (10, 10): the cap reaches x = -5; across the band,
        // x / sqrt(2) <= 5 holds up to x = 7.
        {"a diagonal's first row", {0, 0}, {10, 10}, 5, 0, {-5, 7}},
        {"a segment drawn the other way round", {10, 10}, {0, 0}, 5, 0, {-5, 7}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(capsule_row(c.from, c.to, c.r, c.y), c.expected) << c.rule;
    }

    // Against a pixel-by-pixel scan, including slopes whose band edges pass exactly through
    // pixels (3-4-5 triangles) and long shallow segments.
    struct Segment {
        PixelPos from, to;
        int64_t r;
    };
    const Segment segments[] = {
        {{0, 0}, {40, 30}, 10}, {{5, 50}, {45, 20}, 4},  {{0, 0}, {300, 7}, 12},
        {{9, 0}, {0, 80}, 15},  {{20, 20}, {21, 60}, 1}, {{0, 0}, {0, 0}, 0},
        {{3, 3}, {80, 3}, 0},   {{0, 0}, {33, 56}, 65},
    };
    for (const Segment& s : segments) {
        const int32_t lo = -100, hi = 400;
        for (int32_t y = -80; y < 160; ++y) {
            PixelRun scanned;
            for (int32_t x = lo; x < hi; ++x) {
                if (!near_path({s.from, s.to}, s.r, x, y)) continue;
                if (scanned.empty()) scanned.x0 = x;
                scanned.x1 = x;
            }
            ASSERT_EQ(capsule_row(s.from, s.to, s.r, y), scanned)
                << s.from.x << "," << s.from.y << " to " << s.to.x << "," << s.to.y << " r " << s.r
                << ", row " << y;
        }
    }
}

// ---- Strokes

// A quick swipe, a few far-apart positions, masks exactly the pixels within the radius of its
// path, clipped to the picture; nothing is left open between the dabs and nothing beyond.
TEST(BrushSegment, QuickSwipeMasksEveryPixelWithinTheRadiusOfItsPath) {
    struct Case {
        const char* rule;
        std::vector<PixelPos> path;
        uint32_t r;
    };
    const Case cases[] = {
        {"four far-apart positions", {{30, 30}, {180, 60}, {260, 200}, {40, 190}}, 20},
        {"a thin brush with long steps", {{10, 120}, {290, 100}, {150, 10}}, 10},
        // Cut by the picture's edges: the path runs along them.
        {"along the edges", {{0, 0}, {299, 0}, {299, 219}, {0, 219}}, 12},
        {"one long diagonal", {{0, 219}, {299, 0}}, 35},
    };
    for (const Case& c : cases) {
        BrushState state = opened_state(random_picture(300, 220, 21));
        state.tools.brush_size = c.r;
        stroke(state, c.path);
        int wrong = 0;
        for (int32_t y = 0; y < 220 && wrong < 5; ++y) {
            for (int32_t x = 0; x < 300 && wrong < 5; ++x) {
                const bool expected = near_path(c.path, c.r, x, y);
                if (masked(state, x, y) != expected) {
                    ++wrong;
                    ADD_FAILURE() << c.rule << ": pixel " << x << "," << y
                                  << (expected ? " left open" : " masked beyond the radius");
                }
            }
        }
    }
}

// Along rows, columns and diagonals the discs of a dab at every pixel of the path cover
// exactly the capsule, so the quick swipe masks what a stroke sampled at every pixel masks.
TEST(BrushSegment, QuickSwipeMasksWhatADenselySampledStrokeMasks) {
    const std::vector<PixelPos> corners = {{20, 20}, {220, 20}, {220, 150}, {100, 30}, {30, 100}};
    std::vector<PixelPos> dense = {corners[0]};
    for (size_t k = 1; k < corners.size(); ++k) {
        const PixelPos a = corners[k - 1], b = corners[k];
        const int32_t steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        for (int32_t i = 1; i <= steps; ++i)
            dense.push_back({a.x + (b.x - a.x) / steps * i, a.y + (b.y - a.y) / steps * i});
    }
    BrushState swiped = opened_state(random_picture(260, 180, 22));
    BrushState sampled = opened_state(random_picture(260, 180, 22));
    swiped.tools.brush_size = sampled.tools.brush_size = 17;
    stroke(swiped, corners);
    for (const PixelPos& p : dense)
        apply_brush_dab(sampled, p.x, p.y);
    for (int32_t y = 0; y < 180; ++y) {
        for (int32_t x = 0; x < 260; ++x)
            ASSERT_EQ(masked(swiped, x, y), masked(sampled, x, y)) << x << "," << y;
    }
}

// Dabs a pixel apart or on one spot leave no room between their discs: the stroke gives the
// very bytes its dabs alone give.
TEST(BrushSegment, SlowStrokeGivesExactlyWhatItsDabsGive) {
    std::vector<PixelPos> path = {{60, 60}};
    std::mt19937 rng(23);
    for (int i = 0; i < 300; ++i) {
        const PixelPos last = path.back();
        path.push_back({std::clamp(last.x + int32_t(rng() % 3) - 1, 0, 149),
                        std::clamp(last.y + int32_t(rng() % 3) - 1, 0, 119)});
    }
    for (uint32_t r : {10u, 23u}) {
        BrushState stroked = opened_state(random_picture(150, 120, 24));
        BrushState dabbed = opened_state(random_picture(150, 120, 24));
        stroked.tools.brush_size = dabbed.tools.brush_size = r;
        stroke(stroked, path);
        for (const PixelPos& p : path)
            apply_brush_dab(dabbed, p.x, p.y);
        EXPECT_EQ(*stroked.document.edit_layer, *dabbed.document.edit_layer) << "r " << r;
        EXPECT_EQ(stroked.document.edit_generation, dabbed.document.edit_generation) << "r " << r;
    }
}

// The pixels between the dabs get blocks of the image-wide grid: every block that lies wholly
// between the two end discs has one colour.
TEST(BrushSegment, GapIsMosaickedOnTheImageWideBlockGrid) {
    BrushState state = opened_state(random_picture(400, 100, 25));
    state.tools.brush_size = 30;
    state.tools.mosaic_size = 8;
    stroke(state, {{20, 50}, {380, 50}});
    const RgbaImage layer = state.document.edit_layer->to_image();
    int checked = 0;
    // Blocks between x = 56 and 344, rows 24..79: clear of both discs, inside the capsule.
    for (uint32_t by = 24; by + 8 <= 80; by += 8) {
        for (uint32_t bx = 56; bx + 8 <= 344; bx += 8) {
            for (uint32_t y = by; y < by + 8; ++y) {
                for (uint32_t x = bx; x < bx + 8; ++x) {
                    ASSERT_TRUE(test::pixel_equals(layer, x, y, layer, bx, by))
                        << "block at " << bx << "," << by << ", pixel " << x << "," << y;
                }
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

// The pixels one apart from `from` to `to`: steps of one pixel along the longer axis, the other
// coordinate rounded to the nearest.
std::vector<PixelPos> pixel_chain(PixelPos from, PixelPos to) {
    const int32_t steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
    std::vector<PixelPos> chain = {from};
    for (int32_t i = 1; i <= steps; ++i) {
        chain.push_back({from.x + int32_t(std::lround(double(to.x - from.x) * i / steps)),
                         from.y + int32_t(std::lround(double(to.y - from.y) * i / steps))});
    }
    return chain;
}

// Fast steps between two far-apart positions, across the picture and along its edges.
struct FastStep {
    const char* rule;
    PixelPos from, to;
    uint32_t r;
};
constexpr uint32_t kStepWidth = 211, kStepHeight = 157;
const FastStep kFastSteps[] = {
    {"horizontal", {25, 70}, {190, 70}, 14},
    {"vertical", {100, 10}, {100, 150}, 11},
    {"diagonal", {20, 20}, {150, 150}, 13},
    {"a shallow slope", {5, 40}, {205, 95}, 9},
    {"along the top edge", {0, 0}, {210, 0}, 12},
    {"down the right edge", {210, 0}, {210, 156}, 10},
    {"along the bottom edge, right to left", {205, 156}, {3, 156}, 15},
    {"corner to corner", {210, 156}, {0, 0}, 16},
};

// What one fast step wrote, against the capsule, the picture-wide mosaic and a chain of dabs
// one pixel apart along the same path.
struct FastStepFigures {
    int wrong_mask = 0;  // pixels written outside the capsule or left open inside it
    int written = 0;
    int off_plain = 0;  // written pixels whose bytes are not the picture-wide mosaic's
    int both = 0;       // pixels written by the step and by the chain of dabs
    int off_dabs = 0;   // of those, the pixels whose bytes differ
};

FastStepFigures run_fast_step(const RgbaImage& source, const FastStep& c, uint32_t block) {
    const RgbaImage plain =
        mosaic_region(source, 0, 0, int32_t(source.width), int32_t(source.height), int32_t(block));
    BrushState swiped = opened_state(source);
    BrushState dabbed = opened_state(source);
    for (BrushState* s : {&swiped, &dabbed}) {
        s->tools.brush_size = c.r;
        s->tools.mosaic_size = block;
    }
    stroke(swiped, {c.from, c.to});
    for (const PixelPos& p : pixel_chain(c.from, c.to))
        apply_brush_dab(dabbed, p.x, p.y);
    const RgbaImage swipe = swiped.document.edit_layer->to_image();
    const RgbaImage dabs = dabbed.document.edit_layer->to_image();
    FastStepFigures f;
    for (uint32_t y = 0; y < source.height; ++y) {
        for (uint32_t x = 0; x < source.width; ++x) {
            const bool inside = near_path({c.from, c.to}, c.r, int32_t(x), int32_t(y));
            const bool written = !test::is_blank_pixel(swipe, x, y);
            f.wrong_mask += written != inside;
            if (!written) continue;
            ++f.written;
            f.off_plain += !test::pixel_equals(swipe, x, y, plain, x, y);
            if (test::is_blank_pixel(dabs, x, y)) continue;
            ++f.both;
            f.off_dabs += !test::pixel_equals(swipe, x, y, dabs, x, y);
        }
    }
    return f;
}

// A fast step writes exactly the pixels within the radius of its segment (an opaque random
// picture, so every written pixel differs from the blank layer), whatever the block size; with
// blocks of one pixel, whose mosaic is the picture itself, every byte is the picture's.
TEST(BrushSegment, FastStepWritesExactlyTheCapsule) {
    const RgbaImage source = random_picture(kStepWidth, kStepHeight, 27);
    for (const uint32_t block : {1u, 7u, 12u}) {
        for (const FastStep& c : kFastSteps) {
            const FastStepFigures f = run_fast_step(source, c, block);
            EXPECT_EQ(f.wrong_mask, 0) << c.rule << ", block " << block;
            EXPECT_GT(f.written, 0) << c.rule << ", block " << block;
            if (block == 1) {
                EXPECT_EQ(f.off_plain, 0) << c.rule;
                EXPECT_EQ(f.off_dabs, 0) << c.rule << ", of " << f.both;
            }
        }
    }
}

// A long diagonal swipe writes only the tiles around its path, not the whole box between its
// ends, so the layer, the texture and the history hold and redo only those.
TEST(BrushSegment, ReportsOnlyTheTilesAlongItsPath) {
    BrushState state = opened_state(random_picture(1024, 1024, 26));
    state.tools.brush_size = 10;
    push_history(state.document);
    stroke(state, {{5, 5}, {1018, 1018}});
    const TileGrid grid{1024, 1024};
    size_t ahead = 0;
    for (size_t i = 0; i < grid.count(); ++i)
        ahead += state.document.edit_layer->tile(i) != nullptr ? 1 : 0;
    // 16 tiles on the diagonal and their neighbours on either side.
    EXPECT_GE(ahead, 16u);
    EXPECT_LE(ahead, 3u * 16u);
}

}  // namespace
}  // namespace pixveil
