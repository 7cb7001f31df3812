// Strokes on the canvas: when they start and end, what each tool records, and where the edits
// land, driven frame by frame with simulated pointer input.
#include "ui/canvas_gestures.h"
#include "gesture_fields.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "canvas_test_harness.h"
#include "editing/mosaic.h"
#include "editing_fixtures.h"

namespace pixveil {
namespace {

using test::CanvasHarness;

bool replaced(const AppState& state, int32_t x, int32_t y) {
    return state.document.edit_layer->pixel(uint32_t(x), uint32_t(y))[3] != 0;
}

// The 700 x 450 picture is shown at scale 1 from the view's top-left corner (200, 0).
class CanvasStroke : public ::testing::Test {
  protected:
    CanvasStroke() {
        h.open(700, 450);
        h.run_frames(2);
    }
    void move_to_pixel(int32_t x, int32_t y) {
        const Vec2f p = h.pixel_centre(x, y, 1.0f);
        h.move(p.x, p.y);
    }
    CanvasHarness h{1400, 900};
};

TEST_F(CanvasStroke, BrushWritesItsFirstDiscInThePressFrameAndCommitsOnceAfterRelease) {
    h.state.tools.brush_size = 10;
    move_to_pixel(100, 100);
    EXPECT_FALSE(replaced(h.state, 100, 100));
    h.press();
    EXPECT_TRUE(h.state.gesture.stroke_active);
    EXPECT_EQ(test::last_brush_point(h.state.gesture), (PixelPos{100, 100}));
    EXPECT_TRUE(replaced(h.state, 100, 100));
    EXPECT_TRUE(replaced(h.state, 110, 100));
    EXPECT_FALSE(replaced(h.state, 111, 100));
    EXPECT_TRUE(h.platform.repaint_requested);
    EXPECT_EQ(h.state.document.history.size(), 1u) << "the brush pushes only at the end";

    // Held still, it stamps again on every frame.
    const uint64_t generation = h.state.document.edit_generation;
    h.run_frames(3);
    EXPECT_EQ(h.state.document.edit_generation, generation + 3);
    EXPECT_TRUE(h.platform.repaint_requested);

    h.release();
    EXPECT_FALSE(h.state.gesture.stroke_active);
    EXPECT_EQ(h.state.document.history.size(), 2u);
    EXPECT_FALSE(test::last_brush_point(h.state.gesture));
    EXPECT_TRUE(h.platform.repaint_requested) << "the commit shows in the next frame";
    h.run_frames(3);
    EXPECT_EQ(h.state.document.history.size(), 2u) << "end_stroke runs once";
    EXPECT_FALSE(h.platform.repaint_requested);
}

// The pointer is sampled once per frame: a quick swipe's path between two frames is covered
// too, but nothing joins one stroke's end to the next stroke's start.
TEST_F(CanvasStroke, BrushCoversThePathBetweenFramesButNotBetweenStrokes) {
    h.state.tools.brush_size = 10;
    move_to_pixel(100, 100);
    h.press();
    move_to_pixel(400, 100);
    EXPECT_TRUE(replaced(h.state, 250, 100));
    EXPECT_TRUE(replaced(h.state, 250, 110));
    EXPECT_FALSE(replaced(h.state, 250, 111));
    h.release();
    move_to_pixel(100, 300);
    h.press();
    h.release();
    EXPECT_FALSE(replaced(h.state, 250, 200));
    EXPECT_TRUE(replaced(h.state, 100, 300));
}

TEST_F(CanvasStroke, TheRightButtonStartsAStrokeTooTheMiddleOnePans) {
    move_to_pixel(201, 50);
    h.press(1);
    EXPECT_EQ(test::last_brush_point(h.state.gesture), (PixelPos{201, 50}));
    h.release(1);
    move_to_pixel(202, 50);
    h.press(2);
    EXPECT_FALSE(test::last_brush_point(h.state.gesture));
    h.release(2);
    EXPECT_EQ(h.state.document.history.size(), 2u);
}

TEST_F(CanvasStroke, BrushDraggedBeyondTheEdgeKeepsStampingOnTheLastColumn) {
    move_to_pixel(690, 200);
    h.press();
    h.move(1000, 260);  // the empty part of the view, right of the picture
    EXPECT_EQ(test::last_brush_point(h.state.gesture), (PixelPos{699, 260}));
    h.move(1000, 2000);  // below the window: the bottom-right pixel
    EXPECT_EQ(test::last_brush_point(h.state.gesture), (PixelPos{699, 449}));
    EXPECT_TRUE(replaced(h.state, 699, 449));
    h.release();
    EXPECT_EQ(h.state.document.history.size(), 2u);
}

TEST_F(CanvasStroke, HeldWhileThePointerPositionIsUnknownRecordsNothing) {
    move_to_pixel(300, 200);
    h.press();
    const uint64_t generation = h.state.document.edit_generation;
    // The window lost the pointer (Dear ImGui's "no position"): no dab, least of all at (0, 0).
    h.move(-FLT_MAX, -FLT_MAX);
    h.run_frame();
    EXPECT_TRUE(h.state.gesture.stroke_active);
    EXPECT_EQ(h.state.document.edit_generation, generation);
    EXPECT_EQ(test::last_brush_point(h.state.gesture), (PixelPos{300, 200}));
    EXPECT_FALSE(replaced(h.state, 0, 0));
    move_to_pixel(310, 200);
    EXPECT_EQ(test::last_brush_point(h.state.gesture), (PixelPos{310, 200}))
        << "the stroke goes on";
    h.release();
    EXPECT_EQ(h.state.document.history.size(), 2u);
}

TEST_F(CanvasStroke, PressOutsideTheVisiblePictureStartsNothingEvenWhenDraggedOntoIt) {
    h.move(1000, 600);  // the empty part of the view
    h.press();
    EXPECT_FALSE(h.state.gesture.stroke_active);
    move_to_pixel(100, 100);
    move_to_pixel(120, 100);
    EXPECT_FALSE(h.state.gesture.stroke_active);
    EXPECT_FALSE(test::last_brush_point(h.state.gesture));
    h.release();
    h.run_frame();
    EXPECT_EQ(h.state.document.history.size(), 1u);
    EXPECT_FALSE(replaced(h.state, 100, 100));
}

TEST_F(CanvasStroke, RectangleRecordsPressAndLastFramePixelsAndCommitsTheirGridBox) {
    h.state.tools.tool = Tool::RectSelect;
    move_to_pixel(10, 10);
    h.press();
    EXPECT_EQ(test::rect_start(h.state.gesture), (PixelPos{10, 10}));
    EXPECT_EQ(test::rect_end(h.state.gesture), (PixelPos{10, 10}))
        << "both corners in the press frame";
    move_to_pixel(15, 8);
    move_to_pixel(20, 5);
    EXPECT_EQ(test::rect_start(h.state.gesture), (PixelPos{10, 10}));
    EXPECT_EQ(test::rect_end(h.state.gesture), (PixelPos{20, 5}));
    EXPECT_FALSE(replaced(h.state, 12, 7)) << "nothing is written before the release";

    // Moving in the release frame itself records nothing.
    h.frame.move_mouse(300, 300);
    h.release();
    EXPECT_FALSE(test::rect_start(h.state.gesture));
    EXPECT_FALSE(test::rect_end(h.state.gesture));
    EXPECT_EQ(h.state.document.history.size(), 2u);
    // Pixel corners (10, 5) to (20, 10): the pixels [10, 20) x [5, 10).
    for (int32_t y = 3; y < 13; ++y) {
        for (int32_t x = 8; x < 23; ++x) {
            EXPECT_EQ(replaced(h.state, x, y), x >= 10 && x < 20 && y >= 5 && y < 10)
                << x << ", " << y;
        }
    }
}

TEST_F(CanvasStroke, SelectionClickWithoutMovingWritesNothingButPushesHistory) {
    // A rectangle with equal corners, and an outline of one point and of two points.
    struct Case {
        Tool tool;
        std::vector<PixelPos> path;
    };
    const Case cases[] = {
        {Tool::RectSelect, {{40, 40}}},
        {Tool::FreeSelect, {{40, 40}}},
        {Tool::FreeSelect, {{40, 40}, {60, 45}}},
    };
    size_t history = h.state.document.history.size();
    for (const Case& c : cases) {
        h.state.tools.tool = c.tool;
        move_to_pixel(c.path[0].x, c.path[0].y);
        h.press();
        for (size_t i = 1; i < c.path.size(); ++i)
            move_to_pixel(c.path[i].x, c.path[i].y);
        h.release();
        EXPECT_EQ(h.state.document.history.size(), ++history) << c.path.size();
        EXPECT_EQ(h.state.document.edit_layer->to_image(), make_blank_image(700, 450))
            << c.path.size();
        EXPECT_TRUE(test::free_select_points(h.state.gesture).empty());
        EXPECT_FALSE(test::rect_start(h.state.gesture));
    }
}

TEST_F(CanvasStroke, FreeFormSkipsRepeatsButRecordsReturnsToEarlierPoints) {
    h.state.tools.tool = Tool::FreeSelect;
    move_to_pixel(50, 50);
    h.press();
    EXPECT_EQ(test::free_select_points(h.state.gesture), (std::vector<PixelPos>{{50, 50}}));
    h.run_frames(3);  // held still
    EXPECT_EQ(test::free_select_points(h.state.gesture).size(), 1u);
    move_to_pixel(80, 50);
    move_to_pixel(80, 90);
    move_to_pixel(50, 50);                     // back to the start: recorded again
    h.move(h.pixel_centre(80, 50, 1).x, 600);  // below the picture: its bottom edge
    EXPECT_EQ(test::free_select_points(h.state.gesture),
              (std::vector<PixelPos>{{50, 50}, {80, 50}, {80, 90}, {50, 50}, {80, 450}}));
    h.release();
    EXPECT_TRUE(test::free_select_points(h.state.gesture).empty());
    EXPECT_EQ(h.state.document.history.size(), 2u);
    EXPECT_TRUE(replaced(h.state, 75, 60)) << "inside the committed outline";
}

// Dragged to or past the right or bottom edge, the rectangle and the outline reach the
// picture's grid edge (700, 450), so their commits cover the last column and row.
TEST_F(CanvasStroke, RegionsDraggedPastTheEdgesCoverTheLastColumnAndRow) {
    struct Case {
        const char* rule;
        Tool tool;
        PixelPos press;
        std::vector<Vec2f> beyond;  // screen positions after the press; the view is at (200, 0)
        PixelRect covered;
    };
    const Case cases[] = {
        {"rectangle past the bottom-right corner",
         Tool::RectSelect,
         {600, 380},
         {{1500, 800}},
         {600, 380, 700, 450}},
        {"rectangle past the right edge only",
         Tool::RectSelect,
         {600, 380},
         {{1500, 200.5f}},
         {600, 200, 700, 380}},
        // Around the whole picture: every pixel, the last column and row included.
        {"outline around the whole picture",
         Tool::FreeSelect,
         {0, 0},
         {{1500, -50}, {1500, 800}, {100, 800}},
         {0, 0, 700, 450}},
    };
    for (const Case& c : cases) {
        h.open(700, 450);
        h.run_frames(2);
        h.state.tools.tool = c.tool;
        move_to_pixel(c.press.x, c.press.y);
        h.press();
        for (const Vec2f& p : c.beyond)
            h.move(p.x, p.y);
        h.release();
        int wrong = 0;
        for (int32_t y = 0; y < 450 && wrong < 5; ++y) {
            for (int32_t x = 0; x < 700 && wrong < 5; ++x) {
                const bool inside =
                    x >= c.covered.x0 && x < c.covered.x1 && y >= c.covered.y0 && y < c.covered.y1;
                if (replaced(h.state, x, y) != inside) {
                    ++wrong;
                    ADD_FAILURE() << c.rule << ": pixel " << x << ", " << y;
                }
            }
        }
    }
}

TEST(HandleCanvasGestures, OperatedFramesWithoutAPointerKeepTheStrokeGoing) {
    test::HeadlessFrame frame;
    test::install_test_picture(frame.state, test::make_pattern_image(40, 30));
    frame.state.tools.tool = Tool::FreeSelect;
    const CanvasGeometry g = make_canvas_geometry(40, 30, 2.0f, {80, 60}, {{0, 0}, {500, 500}},
                                                  inner_size(500, 500, {80, 60}), {});
    struct Frame {
        CanvasInteraction input;
        size_t points;       // outline points afterwards
        bool stroke_active;  // afterwards
        size_t history;      // entries afterwards
    };
    CanvasInteraction held_at;
    held_at.dragged = true;
    held_at.interact_pointer = Vec2f{9, 9};  // pixel (4, 4)
    CanvasInteraction held_nowhere;
    held_nowhere.dragged = true;
    CanvasInteraction clicked;
    clicked.clicked = true;
    clicked.interact_pointer = Vec2f{21, 9};  // pixel (10, 4)
    const Frame frames[] = {
        {held_nowhere, 0, true, 1},  // operated, no position: active, nothing recorded
        {held_at, 1, true, 1},      {held_nowhere, 1, true, 1},
        {clicked, 2, true, 1},  // a primary click counts as operated too
        {{}, 0, false, 2},      // the first idle frame ends the stroke
        {{}, 0, false, 2},      // idle stays idle
    };
    for (const Frame& f : frames) {
        handle_canvas_gestures(frame.state.gesture, frame.state.document, frame.state.tools, g,
                               f.input);
        EXPECT_EQ(test::free_select_points(frame.state.gesture).size(), f.points);
        EXPECT_EQ(frame.state.gesture.stroke_active, f.stroke_active);
        EXPECT_EQ(frame.state.document.history.size(), f.history);
    }
}

// ---- "復元防止": one key per stroke

// Runs one stroke of the active tool from `from` to `to` (pixels at scale 1) and its end.
void stroke(AppState& state, const CanvasGeometry& g, Vec2f from, Vec2f to) {
    for (const Vec2f p : {from, to}) {
        CanvasInteraction held;
        held.dragged = true;
        held.interact_pointer = p;
        handle_canvas_gestures(state.gesture, state.document, state.tools, g, held);
    }
    handle_canvas_gestures(state.gesture, state.document, state.tools, g, {});
}

TEST(HandleCanvasGestures, EveryProtectedStrokeDrawsAKeyOfItsOwn) {
    test::HeadlessFrame frame;
    AppState& state = frame.state;
    test::install_test_picture(state, test::make_pattern_image(80, 60));
    const CanvasGeometry g = make_canvas_geometry(80, 60, 1.0f, {80, 60}, {{0, 0}, {500, 500}},
                                                  inner_size(500, 500, {80, 60}), {});
    state.tools.tool = Tool::RectSelect;
    state.tools.mosaic_size = 10;
    state.tools.secure_mosaic = false;

    // Off: the plain mosaic, and no key is ever drawn.
    stroke(state, g, {0, 0}, {79, 59});
    const RgbaImage plain = state.document.edit_layer->to_image();
    EXPECT_EQ(test::crop(plain, {0, 0, 79, 59}),
              mosaic_region(*state.document.source_image, 0, 0, 79, 59, 10));
    EXPECT_FALSE(state.gesture.stroke_key);

    // On: the stroke holds its key while it runs and forgets it at its end, so a second stroke
    // over the same area gives other blocks.
    state.tools.secure_mosaic = true;
    state.tools.tool = Tool::Brush;
    CanvasInteraction held;
    held.dragged = true;
    held.interact_pointer = Vec2f{40, 30};
    handle_canvas_gestures(state.gesture, state.document, state.tools, g, held);
    EXPECT_TRUE(state.gesture.stroke_key);
    handle_canvas_gestures(state.gesture, state.document, state.tools, g, {});
    EXPECT_FALSE(state.gesture.stroke_key) << "the next stroke must draw its own key";

    state.tools.tool = Tool::RectSelect;
    stroke(state, g, {0, 0}, {79, 59});
    const RgbaImage first = state.document.edit_layer->to_image();
    stroke(state, g, {0, 0}, {79, 59});
    const RgbaImage second = state.document.edit_layer->to_image();
    EXPECT_NE(first, plain);
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace pixveil
