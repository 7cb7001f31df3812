// The canvas's scroll bars: thumb arithmetic, where they are drawn, and how drags and clicks on
// the track move the view.
#include <gtest/gtest.h>

#include <limits>

#include "canvas_test_harness.h"
#include "gesture_fields.h"
#include "ui/scroll_bars.h"

namespace pixveil {
namespace {

using test::CanvasHarness;

TEST(ScrollThumb, LengthFollowsTheShareSeenWithAMinimum) {
    struct Case {
        float content, track, offset;
        float start, length;
    };
    const Case cases[] = {
        {10000, 100, 0, 0, 24},   // a long picture still gets a 24-point thumb
        {200, 100, 0, 0, 50},     // half the picture seen: half the track
        {200, 100, 100, 50, 50},  // scrolled to the end: thumb at the end
        {200, 100, 50, 25, 50},   // half way
        {200, 100, 500, 50, 50},  // an offset beyond the range keeps the thumb inside
        {1000, 10, 0, 0, 10},     // a track shorter than 24 points: the whole track
        {1000, 0, 0, 0, 0},       // no track at all
        // Within a point of fitting: range 1, so the offset moves the thumb by a fraction.
        {100.4f, 100, 0.2f, (100 - 10000 / 100.4f) * 0.2f, 10000 / 100.4f},
    };
    for (const Case& c : cases) {
        const ThumbSpan thumb = scroll_thumb(c.content, c.track, 0, c.offset);
        EXPECT_FLOAT_EQ(thumb.start, c.start) << c.content << " in " << c.track;
        EXPECT_FLOAT_EQ(thumb.length, c.length) << c.content << " in " << c.track;
    }
    // The thumb starts from the track's own start.
    EXPECT_FLOAT_EQ(scroll_thumb(200, 100, 300, 50).start, 325);
}

TEST(ScrollOffset, PageClicksAndDragsStayWithinTheRange) {
    const ThumbSpan thumb{30, 24};  // on a 100-point track showing 1000 points
    struct Case {
        float offset, pointer, expected;
    };
    const Case clicks[] = {
        {500, 10, 410},  // before the thumb: back by 0.9 x the track
        {50, 10, 0},     // never below 0
        {500, 60, 590},  // after the thumb: on by 0.9 x the track
        {850, 60, 900},  // never beyond the range (1000 - 100)
        {500, 40, 500},  // on the thumb: nothing
        {500, 30, 500},  // the thumb's ends belong to it
        {500, 54, 500},
    };
    for (const Case& c : clicks) {
        EXPECT_FLOAT_EQ(page_clicked_offset(c.offset, c.pointer, thumb, 1000, 100), c.expected)
            << c.offset << " clicked at " << c.pointer;
    }
    // Each point of pointer movement moves the picture by content / track points.
    EXPECT_FLOAT_EQ(dragged_offset(100, 5, 1000, 100), 150);
    EXPECT_FLOAT_EQ(dragged_offset(100, -20, 1000, 100), 0);
    EXPECT_FLOAT_EQ(dragged_offset(880, 5, 1000, 100), 900);
    // A drag held on a track that shrank to nothing leaves a valid offset, never NaN.
    EXPECT_FLOAT_EQ(dragged_offset(40, 5, 1000, 0), 40);
    EXPECT_FLOAT_EQ(dragged_offset(std::numeric_limits<float>::quiet_NaN(), 5, 1000, 100), 0);
}

// Bounding box of the vertices drawn in `colour` inside `region`.
std::optional<ScreenRect> drawn_within(const CanvasHarness& h, ImU32 colour,
                                       const ScreenRect& region) {
    std::optional<ScreenRect> box;
    for (const test::DrawnVertex& v : h.vertices_of_colour(colour)) {
        if (v.pos.x < region.min.x || v.pos.x > region.max.x || v.pos.y < region.min.y ||
            v.pos.y > region.max.y) {
            continue;
        }
        if (!box) box = ScreenRect{{v.pos.x, v.pos.y}, {v.pos.x, v.pos.y}};
        box->min = {std::min(box->min.x, v.pos.x), std::min(box->min.y, v.pos.y)};
        box->max = {std::max(box->max.x, v.pos.x), std::max(box->max.y, v.pos.y)};
    }
    return box;
}

void expect_rect_near(const std::optional<ScreenRect>& actual, const ScreenRect& expected) {
    ASSERT_TRUE(actual);
    EXPECT_NEAR(actual->min.x, expected.min.x, 0.01f);
    EXPECT_NEAR(actual->min.y, expected.min.y, 0.01f);
    EXPECT_NEAR(actual->max.x, expected.max.x, 0.01f);
    EXPECT_NEAR(actual->max.y, expected.max.y, 0.01f);
}

TEST(ScrollBarFrame, BothBarsAreDrawnWithTheirConstantsAndTheCornerStaysEmpty) {
    CanvasHarness h(1000, 800);
    h.open(2800, 1800);
    h.zoom_to(0.5f);  // displayed 1400 x 900
    h.run_frames(2);
    ASSERT_EQ(h.view, (ScreenRect{{200, 0}, {1200, 800}}));
    const ScreenRect right{{1186, 0}, {1200, 786}};
    const ScreenRect bottom{{200, 786}, {1186, 800}};
    expect_rect_near(drawn_within(h, kTrackColour, right), right);
    expect_rect_near(drawn_within(h, kTrackColour, bottom), bottom);
    // Thumbs: 10 points thick, 2 in from the outer edge; 786 / 900 and 986 / 1400 of the track.
    expect_rect_near(drawn_within(h, kThumbColour, right), {{1188, 0}, {1198, 786.0f * 786 / 900}});
    expect_rect_near(drawn_within(h, kThumbColour, bottom),
                     {{200, 788}, {200 + 986.0f * 986 / 1400, 798}});
    // Nothing of either bar in the 14 x 14 corner.
    const ScreenRect corner{{1186.5f, 786.5f}, {1200, 800}};
    EXPECT_FALSE(drawn_within(h, kTrackColour, corner));
    EXPECT_FALSE(drawn_within(h, kThumbColour, corner));

    // Scrolled to the end, the thumbs sit at the ends of their tracks.
    h.state.view.scroll_offset = {1e6f, 1e6f};
    h.run_frame();
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{414, 114}));
    expect_rect_near(drawn_within(h, kThumbColour, right),
                     {{1188, 786 - 786.0f * 786 / 900}, {1198, 786}});
}

TEST(ScrollBarFrame, NoBarAlongAnAxisWhereTheContentFits) {
    struct Case {
        float view_w, view_h;
        bool vertical, horizontal;
    };
    const Case cases[] = {
        {1400, 900, false, false},  // exactly the displayed size
        {1500, 899, true, false},   // one point short in height
        {1399, 1000, false, true},  // one point short in width
    };
    for (const Case& c : cases) {
        CanvasHarness h(c.view_w, c.view_h);
        h.open(2800, 1800);
        h.zoom_to(0.5f);  // displayed 1400 x 900
        h.run_frames(2);
        // The strips without the bottom-right corner, which either bar may reach into.
        const ScreenRect right{{h.view.max.x - 14, h.view.min.y},
                               {h.view.max.x, h.view.max.y - 14.5f}};
        const ScreenRect bottom{{h.view.min.x, h.view.max.y - 14},
                                {h.view.max.x - 14.5f, h.view.max.y}};
        EXPECT_EQ(drawn_within(h, kTrackColour, right).has_value(), c.vertical) << c.view_w;
        EXPECT_EQ(drawn_within(h, kTrackColour, bottom).has_value(), c.horizontal) << c.view_w;
    }
}

TEST(ScrollBarFrame, DraggingAnywhereOnTheTrackScrollsByContentOverTrackPerPoint) {
    CanvasHarness h(1000, 800);
    h.open(2800, 1800);
    h.zoom_to(1.0f);  // displayed 2800 x 1800, inner 986 x 786
    h.state.view.scroll_offset = {600, 0};
    h.run_frames(2);
    // The horizontal thumb spans about x 411..759; press right of it, beside the thumb.
    h.move(1150, 793);
    h.press();
    EXPECT_EQ(h.state.view.scroll_offset.x, 600) << "a press alone does not scroll";
    h.move(1140, 793);  // past the drag threshold: 10 points to the left
    h.move(1110, 793);  // and 30 more
    h.release();
    EXPECT_NEAR(h.state.view.scroll_offset.x, 600 - 40.0f * 2800 / 986, 0.01f);
    EXPECT_EQ(h.state.view.scroll_offset.y, 0);
    // The release after a drag is no page click.
    h.run_frame();
    EXPECT_NEAR(h.state.view.scroll_offset.x, 600 - 40.0f * 2800 / 986, 0.01f);
}

TEST(ScrollBarFrame, PageClicksBesideTheThumbStepByNineTenthsOfTheInnerLength) {
    CanvasHarness h(1000, 800);
    h.open(2800, 1800);
    h.zoom_to(1.0f);  // vertical range 1800 - 786 = 1014
    h.run_frames(2);
    const float page = 0.9f * 786;
    struct Step {
        float y;  // where the vertical track is clicked
        int button;
        float expected;
    };
    const Step steps[] = {
        {780, 0, page},         // after the thumb (0..343): one page on
        {200, 1, page},         // right button: no page click
        {785, 0, 1014},         // again: stops at the range
        {100, 0, 1014 - page},  // before the thumb (443..786): one page back
        {460, 0, 1014 - page},  // on the thumb (134..477): nothing
        {50, 0, 0},             // before it again: stops at 0
    };
    for (const Step& s : steps) {
        h.move(1193, s.y);
        h.press(s.button);
        h.release(s.button);
        EXPECT_NEAR(h.state.view.scroll_offset.y, s.expected, 0.01f) << "click at " << s.y;
        EXPECT_NEAR(h.state.view.scroll_offset.x, 0, 0.0f);
    }
}

TEST(ScrollBarFrame, ClickRequestsAnotherFrame) {
    CanvasHarness h(1000, 800);
    h.open(2800, 1800);
    h.zoom_to(0.5f);
    h.run_frames(2);
    h.move(1193, 780);
    EXPECT_FALSE(h.platform.repaint_requested);
    h.press();
    h.release();
    EXPECT_TRUE(h.platform.repaint_requested);
}

TEST(ScrollBarFrame, PressOnABarStartsNoStroke) {
    for (Tool tool : {Tool::Brush, Tool::RectSelect, Tool::FreeSelect}) {
        CanvasHarness h(1000, 800);
        h.open(2800, 1800);
        h.zoom_to(0.5f);
        h.state.tools.tool = tool;
        h.run_frames(2);
        const uint64_t generation = h.state.document.edit_generation;
        for (Vec2f p : {Vec2f{1193, 400}, Vec2f{600, 793}, Vec2f{1193, 793}}) {
            h.move(p.x, p.y);
            h.press();
            h.move(p.x - 3, p.y - 3);
            h.release();
        }
        EXPECT_FALSE(h.state.gesture.stroke_active);
        EXPECT_EQ(h.state.document.history.size(), 1u);
        EXPECT_EQ(h.state.document.edit_generation, generation);
        EXPECT_FALSE(test::last_brush_point(h.state.gesture));
        EXPECT_FALSE(test::rect_start(h.state.gesture));
        EXPECT_TRUE(test::free_select_points(h.state.gesture).empty());
    }
}

}  // namespace
}  // namespace pixveil
