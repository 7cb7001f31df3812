// The previews over the picture: dot positions of the dotted lines, the rectangle and outline
// previews, the brush ring, and how they are drawn and clipped in a frame.
#include "ui/canvas_overlays.h"
#include "gesture_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "canvas_test_harness.h"
#include "ui/dotted_line.h"

namespace pixveil {
namespace {

using test::CanvasHarness;
using Dots = std::vector<Vec2f>;

Dots dots_of(Vec2f from, Vec2f to) {
    Dots dots;
    for_each_dot(from, to, [&](Vec2f d) { dots.push_back(d); });
    return dots;
}

void expect_dots(const Dots& actual, const Dots& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4f) << "dot " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4f) << "dot " << i;
    }
}

TEST(DottedLine, DotsEveryNinePointsFromTheStart) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vec2f from, to;
        Dots expected;
    };
    const Case cases[] = {
        {{10, 10}, {20, 10}, {{10, 10}, {19, 10}}},            // 10 long: 0 and 9
        {{20, 10}, {20, 30}, {{20, 10}, {20, 19}, {20, 28}}},  // 20 long: 0, 9, 18
        {{0, 0}, {0, 18}, {{0, 0}, {0, 9}, {0, 18}}},          // a dot on the end point
        {{20, 0}, {0, 0}, {{20, 0}, {11, 0}, {2, 0}}},         // from its own start
        {{0, 0},
         {30, 40},
         {{0, 0},
          {5.4f, 7.2f},
          {10.8f, 14.4f},
          {16.2f, 21.6f},
          {21.6f, 28.8f},
          {27, 36}}},                   // 50 long diagonal
        {{5, 5}, {5.5f, 5}, {{5, 5}}},  // exactly 0.5: one dot
        {{5, 5}, {5.25f, 5}, {}},       // shorter: none
        {{5, 5}, {5, 5}, {}},           // a point: none
        {{nan, 5}, {5, 5}, {}},         // NaN length: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y);
        expect_dots(dots_of(c.from, c.to), c.expected);
    }
}

// A 100 x 100 picture at `scale` with its origin at (200, 0).
CanvasGeometry geometry_at(float scale) {
    const DisplayedSize displayed = displayed_size(100, 100, scale);
    const ScreenRect view{{200, 0}, {1200, 900}};
    return make_canvas_geometry(100, 100, scale, displayed, view, inner_size(1000, 900, displayed),
                                {});
}

Dots shifted(Dots dots, Vec2f by) {
    for (Vec2f& d : dots)
        d = {d.x + by.x, d.y + by.y};
    return dots;
}

TEST(CanvasPreview, RectangleRunsAlongThePixelCornersClockwiseFromTopLeft) {
    struct Case {
        PixelPos start, end;
        float scale;
        Dots expected;  // relative to the origin
    };
    const Case cases[] = {
        // (10, 10) to (20, 30): top 10 long, right 20, bottom 10, left 20.
        {{10, 10},
         {20, 30},
         1.0f,
         {{10, 10},
          {19, 10},
          {20, 10},
          {20, 19},
          {20, 28},
          {20, 30},
          {11, 30},
          {10, 30},
          {10, 21},
          {10, 12}}},
        // Dragged up and to the right, (10, 10) to (20, 5): same outline rules.
        {{10, 10}, {20, 5}, 1.0f, {{10, 5}, {19, 5}, {20, 5}, {20, 10}, {11, 10}, {10, 10}}},
        // Dragged from bottom-right to top-left gives the same outline.
        {{20, 10}, {10, 5}, 1.0f, {{10, 5}, {19, 5}, {20, 5}, {20, 10}, {11, 10}, {10, 10}}},
        // At scale 0.25 a one pixel wide rectangle: the 0.25-point lines carry no dots.
        {{4, 4}, {5, 8}, 0.25f, {{1.25f, 1}, {1, 2}}},
        // Dragged to the far corner (W, H) of the 100 x 100 picture: the right and bottom lines
        // lie on the picture's own edge.
        {{90, 90},
         {100, 100},
         1.0f,
         {{90, 90}, {99, 90}, {100, 90}, {100, 99}, {100, 100}, {91, 100}, {90, 100}, {90, 91}}},
        // Equal corners: all four lines shorter than 0.5, no dots.
        {{7, 7}, {7, 7}, 1.0f, {}},
        // Scale 2 doubles every distance; spacing stays 9 points.
        {{0, 0}, {5, 1}, 2.0f, {{0, 0}, {9, 0}, {10, 0}, {10, 2}, {1, 2}, {0, 2}}},
    };
    for (const Case& c : cases) {
        AppState state;
        state.tools.tool = Tool::RectSelect;
        state.gesture.progress = RectangleDrag{c.start, c.end};
        const CanvasGeometry g = geometry_at(c.scale);
        SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y << " to " << c.end.x << ","
                                        << c.end.y << " at " << c.scale);
        const CanvasPreview preview = canvas_preview(state.gesture, state.tools, g, {});
        expect_dots(preview.dots, shifted(c.expected, g.origin));
        EXPECT_FALSE(preview.ring);
    }
}

TEST(CanvasPreview, FreeFormOutlineIsAlwaysClosed) {
    struct Case {
        std::vector<PixelPos> points;
        Dots expected;
    };
    const Case cases[] = {
        {{{0, 0}}, {}},  // one point: nothing
        // Two points: the same segment there and back.
        {{{0, 0}, {20, 0}}, {{0, 0}, {9, 0}, {18, 0}, {20, 0}, {11, 0}, {2, 0}}},
        // Three: the last segment leads back to the first point.
        {{{0, 0}, {10, 0}, {10, 10}},
         {{0, 0},
          {9, 0},
          {10, 0},
          {10, 9},
          {10, 10},
          {10 - 9 / std::sqrt(2.0f), 10 - 9 / std::sqrt(2.0f)}}},
    };
    for (const Case& c : cases) {
        AppState state;
        state.tools.tool = Tool::FreeSelect;
        state.gesture.progress = OutlineDrawing{c.points};
        const CanvasGeometry g = geometry_at(1.0f);
        SCOPED_TRACE(c.points.size());
        expect_dots(canvas_preview(state.gesture, state.tools, g, {}).dots,
                    shifted(c.expected, g.origin));
    }
}

// A gesture's preview shows only under the tool that drew it.
TEST(CanvasPreview, OnlyTheActiveToolsPreviewShows) {
    const CanvasGeometry g = geometry_at(1.0f);
    AppState state;
    state.gesture.progress = OutlineDrawing{{{0, 0}, {40, 40}}};
    state.tools.tool = Tool::Brush;
    EXPECT_TRUE(canvas_preview(state.gesture, state.tools, g, {}).dots.empty());
    EXPECT_FALSE(canvas_preview(state.gesture, state.tools, g, {}).ring);
    state.tools.tool = Tool::RectSelect;
    EXPECT_TRUE(canvas_preview(state.gesture, state.tools, g, {}).dots.empty());
    state.tools.tool = Tool::FreeSelect;
    EXPECT_FALSE(canvas_preview(state.gesture, state.tools, g, {}).ring);
    // 2 x (0, 9, ..., 54)
    EXPECT_EQ(canvas_preview(state.gesture, state.tools, g, {}).dots.size(), 14u);

    state.gesture.progress = BrushStroke{PixelPos{3, 3}};
    EXPECT_TRUE(canvas_preview(state.gesture, state.tools, g, {}).dots.empty());
    state.tools.tool = Tool::Brush;
    EXPECT_TRUE(canvas_preview(state.gesture, state.tools, g, {}).ring);
}

TEST(CanvasPreview, BrushRingSitsOnTheLastDabElseFollowsTheHoveringPointer) {
    const CanvasGeometry g = geometry_at(0.5f);
    CanvasInteraction hovering;
    hovering.hovered = true;
    hovering.hover_pointer = Vec2f{200 + 20.9f, 0 + 7.4f};  // over pixel (41, 14)
    CanvasInteraction away = hovering;
    away.hovered = false;
    CanvasInteraction lost = hovering;
    lost.hover_pointer.reset();

    AppState state;
    state.tools.brush_size = 30;
    struct Case {
        std::optional<PixelPos> last_dab;
        CanvasInteraction interaction;
        std::optional<Vec2f> centre;
    };
    const Case cases[] = {
        {PixelPos{10, 20}, hovering, Vec2f{205, 10}},  // during a stroke: on the last dab
        {PixelPos{10, 20}, away, Vec2f{205, 10}},
        {std::nullopt, hovering, Vec2f{220.5f, 7}},  // the hovered pixel's corner
        {std::nullopt, away, std::nullopt},          // pointer off the picture: no ring
        {std::nullopt, lost, std::nullopt},          // pointer position unknown
    };
    for (const Case& c : cases) {
        state.gesture.progress = BrushStroke{c.last_dab};
        const std::optional<BrushRing> ring =
            canvas_preview(state.gesture, state.tools, g, c.interaction).ring;
        ASSERT_EQ(ring.has_value(), c.centre.has_value());
        if (!ring) continue;
        EXPECT_EQ(ring->centre, *c.centre);
        EXPECT_EQ(ring->radius, 15.0f) << "brush size 30 at scale 0.5";
    }
}

// ---- Drawn in a frame

// The red vertices of the last frame, with the clip rectangle they were drawn under.
std::vector<test::DrawnVertex> red_vertices(const CanvasHarness& h) {
    return h.vertices_of_colour(kPreviewColour);
}

TEST(CanvasOverlaysFrame, RingIsDrawnWithItsRadiusAndFollowsThePointer) {
    CanvasHarness h(1400, 900);
    h.open(2800, 1800);  // scale 0.5
    h.state.tools.brush_size = 30;
    h.run_frames(2);
    h.move(200 + 301, 201);  // over pixel (602, 402), corner at (200 + 301, 201)
    auto red = red_vertices(h);
    ASSERT_FALSE(red.empty());
    for (const auto& v : red) {
        const float d = std::hypot(v.pos.x - 501.0f, v.pos.y - 201.0f);
        // A 2-point line centred on radius 15: every vertex within 1 point of it.
        EXPECT_GE(d, 15 - 1.05f);
        EXPECT_LE(d, 15 + 1.05f);
    }

    // A stroke pins it to the last dab; after the release it follows the pointer again.
    h.press();
    h.move(200 + 400, 300);  // dab at (800, 600), corner (600, 300)
    h.release();
    h.move(200 + 100, 50);  // hovering pixel (200, 100), corner (300, 50)
    red = red_vertices(h);
    ASSERT_FALSE(red.empty());
    for (const auto& v : red) {
        EXPECT_NEAR(std::hypot(v.pos.x - 300.0f, v.pos.y - 50.0f), 15, 1.05f);
    }
    // Off the picture (the side of the window left of the view) the ring disappears.
    h.move(100, 50);
    EXPECT_TRUE(red_vertices(h).empty());
}

TEST(CanvasOverlaysFrame, RectanglePreviewDotsAreDrawnClippedToTheInnerRectangle) {
    CanvasHarness h(1000, 800);  // both scroll bars: inner rectangle (200, 0) to (1186, 786)
    h.open(2800, 1800);
    h.zoom_to(1.0f);  // scale 1
    h.state.tools.tool = Tool::RectSelect;
    h.state.view.scroll_offset = {500, 500};
    h.run_frames(2);
    // Press on pixel (1000, 600) and drag to (1490, 1000), beyond the inner rectangle.
    h.move(200 + 500.5f, 100.5f);
    h.press();
    h.move(200 + 990.5f, 500.5f);
    const std::vector<test::DrawnVertex> red = red_vertices(h);
    ASSERT_FALSE(red.empty());
    // Expected dot centres: the outline from (700, 100) to (1190, 500) on screen.
    AppState expected_state;
    expected_state.tools.tool = Tool::RectSelect;
    expected_state.gesture.progress = RectangleDrag{PixelPos{1000, 600}, PixelPos{1490, 1000}};
    const CanvasGeometry g =
        make_canvas_geometry(2800, 1800, 1.0f, {2800, 1800}, {{200, 0}, {1200, 800}},
                             inner_size(1000, 800, {2800, 1800}), {500, 500});
    const Dots centres = canvas_preview(expected_state.gesture, expected_state.tools, g, {}).dots;
    ASSERT_EQ(test::rect_end(h.state.gesture), (PixelPos{1490, 1000}));
    for (const auto& v : red) {
        float nearest = 1e9f;
        for (const Vec2f& c : centres) {
            nearest = std::min(nearest, std::hypot(v.pos.x - c.x, v.pos.y - c.y));
        }
        EXPECT_LE(nearest, 3.01f) << "a red vertex at " << v.pos.x << ", " << v.pos.y;
        // Clipped to the inner rectangle: never over the scroll bars.
        EXPECT_EQ(v.clip.x, 200);
        EXPECT_EQ(v.clip.y, 0);
        EXPECT_EQ(v.clip.z, 1186);
        EXPECT_EQ(v.clip.w, 786);
    }
    // Every dot within the inner rectangle was drawn: some red vertex lies within 3 of it.
    size_t inside = 0;
    for (const Vec2f& c : centres) {
        if (c.x > 1186 + 3 || c.y > 786 + 3) continue;
        ++inside;
        bool drawn = false;
        for (const auto& v : red)
            drawn |= std::hypot(v.pos.x - c.x, v.pos.y - c.y) <= 3.01f;
        EXPECT_TRUE(drawn) << "no dot at " << c.x << ", " << c.y;
    }
    EXPECT_GT(inside, 50u);
    h.release();
}

}  // namespace
}  // namespace pixveil
