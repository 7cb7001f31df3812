// The canvas view in whole frames: the placeholder, the fitted and zoomed picture, painting the
// visible part (also of a tiled picture), zooming about an anchor, the wheel, panning and keys.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "canvas_test_harness.h"
#include "editing/picture_reduction.h"
#include "gesture_fields.h"
#include "ui/canvas_geometry.h"
#include "ui/view_zoom.h"

namespace pixveil {
namespace {

using test::CanvasHarness;
using test::DrawnQuad;

void expect_quad(const DrawnQuad& quad, const ScreenRect& screen, Vec2f uv_min, Vec2f uv_max) {
    EXPECT_NEAR(quad.screen.min.x, screen.min.x, 1e-3f);
    EXPECT_NEAR(quad.screen.min.y, screen.min.y, 1e-3f);
    EXPECT_NEAR(quad.screen.max.x, screen.max.x, 1e-3f);
    EXPECT_NEAR(quad.screen.max.y, screen.max.y, 1e-3f);
    EXPECT_NEAR(quad.uv_min.x, uv_min.x, 1e-6f);
    EXPECT_NEAR(quad.uv_min.y, uv_min.y, 1e-6f);
    EXPECT_NEAR(quad.uv_max.x, uv_max.x, 1e-6f);
    EXPECT_NEAR(quad.uv_max.y, uv_max.y, 1e-6f);
}

TEST(CanvasView, WithoutAPictureOnlyTheLabelShowsAndInputChangesNothing) {
    CanvasHarness h(1000, 800);
    h.run_frames(2);
    const auto label = h.platform.widgets.find("画像を開いてください");
    ASSERT_TRUE(label);
    // At the panel's first item position.
    EXPECT_EQ(label->x0, h.view.min.x);
    EXPECT_EQ(label->y0, h.view.min.y);
    EXPECT_TRUE(h.image_quads().empty());

    h.move(600, 400);
    h.press();
    h.move(650, 420);
    h.wheel(0, -3);
    h.release();
    EXPECT_TRUE(h.frame.textures.uploads.empty());
    EXPECT_FALSE(h.state.gesture.stroke_active);
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{0, 0}));
    EXPECT_FALSE(test::last_brush_point(h.state.gesture));
    EXPECT_FALSE(h.state.display.display_texture);
}

TEST(CanvasView, PaintsThePictureFittedOrZoomedAtTheViewsTopLeft) {
    struct Case {
        float view_width, view_height;
        uint32_t width, height;
        std::optional<float> zoom;  // none: fitted
        float dw, dh;
    };
    const Case cases[] = {
        {1400, 900, 700, 450, {}, 700, 450},     // fitted, never enlarged: its own size
        {1400, 900, 2800, 1800, {}, 1400, 900},  // fitted: exactly the view
        {1080, 770, 1920, 1080, {}, 1080, 607},  // fitted by the width, 607.5 truncated
        {1080, 600, 6000, 4000, {}, 900, 600},   // 24 MP fitted by the height
        {2500, 1900, 4000, 3000, 0.6f, 2400, 1800},
        {2500, 1900, 700, 450, 1.0f, 700, 450},    // real pixels
        {2500, 1900, 300, 200, 8.0f, 2400, 1600},  // 800 %
        {2500, 1900, 1, 1, 0.25f, 1, 1},           // never smaller than one point
    };
    for (const Case& c : cases) {
        CanvasHarness h(c.view_width, c.view_height);
        h.open(c.width, c.height);
        if (c.zoom) h.state.view.zoom = h.state.view.last_zoom = *c.zoom;
        h.state.view.fitted = !c.zoom;
        h.run_frames(2);
        const auto quads = h.image_quads();
        ASSERT_EQ(quads.size(), 1u) << c.width << " x " << c.height;
        expect_quad(quads[0], {h.view.min, {h.view.min.x + c.dw, h.view.min.y + c.dh}}, {0, 0},
                    {1, 1});
        EXPECT_EQ(quads[0].texture, h.frame.textures.imgui_texture_id(
                                        h.state.display.display_texture->tiles().at(0).id));
    }
}

TEST(CanvasView, TheFitFollowsTheViewUntilTheUserZooms) {
    CanvasHarness h(1400, 900);
    h.open(2800, 1800);
    h.run_frames(2);
    EXPECT_FLOAT_EQ(h.state.view.zoom, 0.5f);
    h.set_view_size(700, 900);  // the window got narrower
    h.run_frames(2);
    EXPECT_FLOAT_EQ(h.state.view.zoom, 0.25f);
    EXPECT_EQ(h.image_quads().at(0).screen.max.x, h.view.min.x + 700);
    // Once zoomed, the zoom stays whatever the window does.
    h.state.view.zoom = 0.4f;
    h.state.view.fitted = false;
    h.set_view_size(1400, 900);
    h.run_frames(2);
    EXPECT_FLOAT_EQ(h.state.view.zoom, 0.4f);
    EXPECT_FLOAT_EQ(h.state.view.fit_zoom, 0.5f);
    // A zoom below what the new fit allows is raised to it: the fit of a 2800 pixels wide
    // picture never drops below 10 % here, so 10 % is the floor.
    h.state.view.zoom = 0.01f;
    h.run_frame();
    EXPECT_FLOAT_EQ(h.state.view.zoom, 0.1f);
}

TEST(CanvasView, PaintsOnlyTheVisiblePartWithMatchingTextureCoordinates) {
    CanvasHarness h(1000, 800);
    h.open(2800, 1800);  // displayed 1400 x 900 at 50 %, inner 986 x 786
    h.state.view.zoom = h.state.view.last_zoom = 0.5f;
    h.state.view.fitted = false;
    h.run_frames(2);
    auto quads = h.image_quads();
    ASSERT_EQ(quads.size(), 1u);
    expect_quad(quads[0], {{200, 0}, {1186, 786}}, {0, 0}, {986.0f / 1400, 786.0f / 900});

    h.move(700, 400);
    h.wheel(-100, -100);  // far to the right and down
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{414, 114}));
    h.run_frame();
    quads = h.image_quads();
    ASSERT_EQ(quads.size(), 1u);
    expect_quad(quads[0], {{200, 0}, {1186, 786}}, {414.0f / 1400, 114.0f / 900}, {1, 1});
    // The canvas area is noted where the visible picture lies.
    const auto canvas = h.platform.widgets.find("##canvas");
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->x0, 200);
    EXPECT_EQ(canvas->y0, 0);
    EXPECT_EQ(canvas->x1, 1186);
    EXPECT_EQ(canvas->y1, 786);
}

TEST(CanvasView, ZoomChangeKeepsTheViewsCentreInPlace) {
    CanvasHarness h(1000, 800);  // centre (700, 400)
    h.open(2800, 1800);
    h.state.view.zoom = h.state.view.last_zoom = 0.5f;
    h.state.view.fitted = false;
    h.run_frames(2);
    h.state.view.zoom = 1.0f;
    h.run_frame();
    // Picture point (1000, 800) lay under the centre and still does; within the clamp.
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{500, 400}));
    EXPECT_EQ(h.state.view.last_zoom, 1.0f);
    h.run_frame();  // no change without a new zoom
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{500, 400}));

    h.state.view.zoom = 0.5f;
    h.run_frame();
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{0, 0}));

    // Zooming out clamps: a scrolled view at 50 % going to 25 % ends at 0 (it fits).
    h.state.view.scroll_offset = {300, 100};
    h.run_frame();
    h.state.view.zoom = 0.25f;
    h.run_frame();
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{0, 0}));
    EXPECT_EQ(h.state.view.last_zoom, 0.25f);
}

TEST(CanvasView, ZoomWithinTheThresholdDoesNotMoveTheView) {
    CanvasHarness h(1000, 800);
    h.open(2800, 1800);
    h.state.view.zoom = h.state.view.last_zoom = 1.0f;
    h.state.view.fitted = false;
    h.state.view.scroll_offset = {100, 50};
    h.run_frame();
    // One float step above 1 differs by exactly the threshold, which is not more than it.
    h.state.view.zoom = std::nextafter(1.0f, 2.0f);
    h.run_frame();
    EXPECT_EQ(h.state.view.last_zoom, 1.0f);
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{100, 50}));
}

TEST(CanvasView, WheelOverTheCanvasMovesFiftyPointsPerNotch) {
    // Dear ImGui's wheel: vertical positive away from the user, horizontal positive to the left.
    struct Case {
        float notches_x, notches_y;
        bool shift;
        Vec2f expected;
    };
    const Case cases[] = {
        // Towards the user: the view moves down the picture, the picture moves up.
        {0, -1, false, {100, 150}},
        // Away from the user: back up the picture.
        {0, 1, false, {100, 50}},
        // Pushed to the right: the view moves right; to the left by half a notch, as touchpads
        // report fractions of one.
        {-1, 0, false, {150, 100}},
        {0.5f, 0, false, {75, 100}},
        // Shift turns the vertical wheel horizontal: towards the user moves the view right.
        {0, -1, true, {150, 100}},
        {0, 1, true, {50, 100}},
    };
    for (const Case& c : cases) {
        CanvasHarness h(1000, 800);
        h.open(2800, 1800);
        h.state.view.zoom = h.state.view.last_zoom = 1.0f;  // room to scroll: up to (1814, 1014)
        h.state.view.fitted = false;
        h.state.view.scroll_offset = {100, 100};
        h.move(1100, 700);  // over the canvas's panel, beyond the picture's strip too
        ImGui::GetIO().KeyShift = c.shift;
        h.wheel(c.notches_x, c.notches_y);
        EXPECT_EQ(h.state.view.scroll_offset, c.expected) << c.notches_x << ", " << c.notches_y;
        EXPECT_TRUE(h.platform.repaint_requested);
        ImGui::GetIO().KeyShift = false;
        h.run_frame();
        EXPECT_FALSE(h.platform.repaint_requested) << "a frame without wheel asks for nothing";
        const auto quads = h.image_quads();
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_NEAR(quads[0].uv_min.y, c.expected.y / 1800, 1e-6f);
        // Outside the canvas's panel (over the side panel, which scrolls itself) it does not.
        h.move(50, 50);
        h.wheel(0, -1);
        EXPECT_EQ(h.state.view.scroll_offset, c.expected);
    }
}

// Where picture point `p` (in pixels) lies on screen in the last frame's drawing.
Vec2f drawn_at(const CanvasHarness& h, Vec2f p) {
    const float scale = h.state.view.zoom;  // one pixel per point in the harness
    return {std::round(h.view.min.x - h.state.view.scroll_offset.x) + p.x * scale,
            std::round(h.view.min.y - h.state.view.scroll_offset.y) + p.y * scale};
}

Vec2f picture_point_under(const CanvasHarness& h, Vec2f screen) {
    const float scale = h.state.view.zoom;
    return {(screen.x - std::round(h.view.min.x - h.state.view.scroll_offset.x)) / scale,
            (screen.y - std::round(h.view.min.y - h.state.view.scroll_offset.y)) / scale};
}

TEST(CanvasView, CtrlWheelZoomsAboutThePointerWithinAPixel) {
    const Vec2f pointers[] = {{700, 400}, {213, 9}, {1150, 757}, {431.5f, 612.25f}};
    for (const Vec2f pointer : pointers) {
        CanvasHarness h(1000, 800);
        h.open(3000, 2000);
        h.state.view.zoom = h.state.view.last_zoom = 1.0f;
        h.state.view.fitted = false;
        h.state.view.scroll_offset = {1000, 600};  // the middle of the picture, room all round
        h.move(pointer.x, pointer.y);
        const Vec2f held = picture_point_under(h, pointer);
        ImGui::GetIO().KeyCtrl = true;
        for (const float notches : {1.0f, 1.0f, -3.0f, 0.5f, -0.25f, 2.0f}) {
            h.wheel(0, notches);
            h.run_frame();  // drawn with the new zoom
            const Vec2f at = drawn_at(h, held);
            EXPECT_NEAR(at.x, pointer.x, 1.0f) << pointer.x << ", " << pointer.y;
            EXPECT_NEAR(at.y, pointer.y, 1.0f) << pointer.x << ", " << pointer.y;
        }
        EXPECT_FALSE(h.state.view.fitted);
        EXPECT_FLOAT_EQ(h.state.view.zoom, std::pow(1.25f, 1.25f));
        ImGui::GetIO().KeyCtrl = false;
    }
}

TEST(CanvasView, CtrlWheelFromTheFitZoomsInAndTheWheelStopsScrolling) {
    CanvasHarness h(1000, 800);
    h.open(3000, 2000);  // fitted at 1/3
    h.run_frames(2);
    ASSERT_TRUE(h.state.view.fitted);
    const Vec2f pointer{800, 250};
    h.move(pointer.x, pointer.y);
    const Vec2f held = picture_point_under(h, pointer);
    ImGui::GetIO().KeyCtrl = true;
    h.wheel(0, 1);
    h.run_frame();
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_FLOAT_EQ(h.state.view.zoom, 1.25f / 3.0f);
    // Across, there is room to keep the point; the wheel did not scroll besides.
    EXPECT_NEAR(drawn_at(h, held).x, pointer.x, 1.0f);
    // Ctrl+wheel outside the canvas's panel neither zooms nor scrolls the picture.
    const ViewState before = h.state.view;
    h.move(50, 50);
    ImGui::GetIO().KeyCtrl = true;
    h.wheel(0, 1);
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_EQ(h.state.view.zoom, before.zoom);
    EXPECT_EQ(h.state.view.scroll_offset, before.scroll_offset);
}

TEST(CanvasView, AtRealPixelsEveryPictureFallsOnWholePoints) {
    // Whatever fraction the offset has after zooming about a pointer, the picture is drawn from
    // a whole point, one texel per point: a checkerboard stays sharp.
    CanvasHarness h(1000, 800);
    h.open(3000, 2000);
    h.run_frames(2);
    h.move(431.3f, 377.7f);
    ImGui::GetIO().KeyCtrl = true;
    h.wheel(0, 1.37f);
    ImGui::GetIO().KeyCtrl = false;
    h.run_frame();
    zoom_to_real_pixels(h.state.view);
    h.run_frames(2);
    const auto quads = h.image_quads();
    ASSERT_EQ(quads.size(), 1u);
    const DrawnQuad& q = quads[0];
    EXPECT_EQ(q.screen.min.x, h.view.min.x);  // the visible part starts at the view
    const float texel_x = q.uv_min.x * 3000.0f;
    const float texel_y = q.uv_min.y * 2000.0f;
    EXPECT_NEAR(texel_x, std::round(texel_x), 1e-3f);
    EXPECT_NEAR(texel_y, std::round(texel_y), 1e-3f);
    EXPECT_NEAR((q.uv_max.x - q.uv_min.x) * 3000.0f, q.screen.width(), 1e-2f);
    EXPECT_NEAR((q.uv_max.y - q.uv_min.y) * 2000.0f, q.screen.height(), 1e-2f);
}

TEST(CanvasView, MiddleDragAndSpaceDragPanInEveryToolAndEditNothing) {
    struct Way {
        const char* name;
        int button;
        bool space;
    };
    const Way ways[] = {{"middle drag", ImGuiMouseButton_Middle, false},
                        {"Space + left drag", ImGuiMouseButton_Left, true}};
    for (const Way& way : ways) {
        for (Tool tool : {Tool::Brush, Tool::RectSelect, Tool::FreeSelect}) {
            CanvasHarness h(1000, 800);
            h.open(3000, 2000);
            h.zoom_to(1.0f);
            h.state.tools.tool = tool;
            h.state.view.scroll_offset = {500, 500};
            h.run_frame();
            const uint64_t generation = h.state.document.edit_generation;
            ImGuiIO& io = ImGui::GetIO();
            io.KeysDown[GLFW_KEY_SPACE] = way.space;
            h.move(650, 450);
            if (way.space) {
                EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand) << way.name;
            }
            // Moved and pressed between two frames: the drag starts where the press was.
            h.frame.move_mouse(600, 400);
            h.frame.set_button(way.button, true);
            h.run_frame();
            EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{500, 500})) << way.name;
            h.move(560, 380);
            EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand) << way.name;
            h.move(480, 310);  // 120 left and 90 up from the press: the picture follows
            EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{620, 590})) << way.name;
            io.KeysDown[GLFW_KEY_SPACE] = false;  // Space let go first: the drag still pans
            h.move(475, 305);
            // Moved and released between two frames: the last movement still counts.
            h.frame.move_mouse(470, 300);
            h.frame.set_button(way.button, false);
            h.run_frame();
            h.run_frame();
            EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{630, 600})) << way.name;
            EXPECT_FALSE(h.state.gesture.stroke_active) << way.name;
            EXPECT_EQ(h.state.document.history.size(), 1u) << way.name;
            EXPECT_EQ(h.state.document.edit_generation, generation) << way.name;
            EXPECT_FALSE(test::rect_start(h.state.gesture)) << way.name;
            EXPECT_TRUE(test::free_select_points(h.state.gesture).empty()) << way.name;
            // Afterwards a plain left press paints again.
            if (tool == Tool::Brush) {
                h.press();
                h.release();
                h.run_frame();
                EXPECT_EQ(h.state.document.history.size(), 2u) << way.name;
            }
        }
    }
}

TEST(CanvasView, ArrowKeysScrollByANotchOfTheWheel) {
    CanvasHarness h(1000, 800);
    h.open(3000, 2000);
    h.zoom_to(1.0f);
    h.state.view.scroll_offset = {500, 500};
    h.run_frame();
    ImGuiIO& io = ImGui::GetIO();
    const auto tap = [&](int key) {
        io.KeysDown[key] = true;
        h.run_frame();
        io.KeysDown[key] = false;
        h.run_frame();
    };
    tap(GLFW_KEY_RIGHT);
    tap(GLFW_KEY_DOWN);
    tap(GLFW_KEY_DOWN);
    tap(GLFW_KEY_LEFT);
    tap(GLFW_KEY_LEFT);
    tap(GLFW_KEY_UP);
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{450, 550}));
}

TEST(CanvasView, ViewsTooSmallForTheStripsShowNothingAndDoNotCrash) {
    for (Vec2f size : {Vec2f{10, 5}, Vec2f{14, 14}, Vec2f{1, 1}, Vec2f{14, 600}}) {
        CanvasHarness h(size.x, size.y);
        ImGui::GetStyle().WindowMinSize = ImVec2(1, 1);
        h.open(2800, 1800);
        h.state.view.zoom = h.state.view.last_zoom = 0.5f;  // larger than the view
        h.state.view.fitted = false;
        h.run_frames(2);
        EXPECT_TRUE(h.image_quads().empty()) << size.x << " x " << size.y;
        // A press where the picture would be starts nothing.
        h.move(h.view.min.x + 0.5f, h.view.min.y + 0.5f);
        h.press();
        h.release();
        EXPECT_FALSE(h.state.gesture.stroke_active);
        EXPECT_EQ(h.state.document.history.size(), 1u);
    }
}

TEST(CanvasView, WidePictureBeyondTheTextureLimitIsPaintedTileByTile) {
    CanvasHarness h(1000, 300);
    h.frame.textures.max_size = 4096;
    h.open(20000, 3000);
    // 11200 x 1680 points: shown at more than half size, so the texture is the picture itself.
    const float scale = 8.0f * 1400.0f / 20000.0f;
    h.state.view.zoom = h.state.view.last_zoom = scale;
    h.state.view.fitted = false;
    h.state.view.scroll_offset = {1800.5f, 40};  // pixels 3215 to 4976: across two tiles
    h.run_frames(2);
    ASSERT_TRUE(h.state.display.display_texture);
    ASSERT_EQ(h.state.display.display_texture->reduction(), 1u);
    const auto& tiles = h.state.display.display_texture->tiles();
    ASSERT_GT(tiles.size(), 1u);

    // Drawn from whole points: the half point of the offset is rounded away.
    const Vec2f origin{std::round(h.view.min.x - h.state.view.scroll_offset.x),
                       std::round(h.view.min.y - h.state.view.scroll_offset.y)};
    const auto quads = h.image_quads();
    EXPECT_GT(quads.size(), 1u) << "the visible part spans several tiles";
    double covered = 0;
    for (const DrawnQuad& quad : quads) {
        const TextureTile* tile = nullptr;
        for (const TextureTile& t : tiles) {
            if (h.frame.textures.imgui_texture_id(t.id) == quad.texture) tile = &t;
        }
        ASSERT_NE(tile, nullptr);
        covered += double(quad.screen.width()) * quad.screen.height();
        // The texel under the quad's centre is the picture pixel under that screen point.
        const Vec2f centre{(quad.screen.min.x + quad.screen.max.x) / 2,
                           (quad.screen.min.y + quad.screen.max.y) / 2};
        const float u = (quad.uv_min.x + quad.uv_max.x) / 2;
        const float v = (quad.uv_min.y + quad.uv_max.y) / 2;
        const uint32_t texel_x = uint32_t(u * float(tile->width));
        const uint32_t texel_y = uint32_t(v * float(tile->height));
        const uint32_t picture_x = uint32_t((centre.x - origin.x) / scale);
        const uint32_t picture_y = uint32_t((centre.y - origin.y) / scale);
        EXPECT_NEAR(double(tile->x + texel_x), double(picture_x), 1.0);
        EXPECT_NEAR(double(tile->y + texel_y), double(picture_y), 1.0);
        const RgbaImage& texture = h.frame.textures.textures.at(tile->id);
        const RgbaImage& source = *h.state.document.source_image;
        EXPECT_EQ(texture.pixels[texture.offset(texel_x, texel_y) + 2],
                  source.pixels[source.offset(tile->x + texel_x, tile->y + texel_y) + 2]);
        // Screen and texture coordinates agree at the quad's edges too.
        EXPECT_NEAR(tile->x + quad.uv_min.x * tile->width, (quad.screen.min.x - origin.x) / scale,
                    0.05);
        EXPECT_NEAR(tile->x + quad.uv_max.x * tile->width, (quad.screen.max.x - origin.x) / scale,
                    0.05);
    }
    // Together the quads cover the inner rectangle (986 x 286) exactly.
    EXPECT_NEAR(covered, 986.0 * 286.0, 0.5);
}

// A picture shown at half size or less gets a texture reduced to the screen's resolution; its
// pixels stand for whole blocks of the picture, the last of a row or column for what is left.
TEST(CanvasView, APictureShownSmallIsPaintedFromAReducedTexture) {
    CanvasHarness h(1400, 900);
    h.open(3001, 2001);  // fit 900 / 2001: a picture pixel is 0.45 screen pixels
    h.run_frames(2);
    ASSERT_TRUE(h.state.display.display_texture);
    const TextureHandle& texture = *h.state.display.display_texture;
    ASSERT_EQ(texture.reduction(), 2u);
    EXPECT_EQ(texture.width(), 1501u);
    EXPECT_EQ(texture.height(), 1001u);
    ASSERT_EQ(texture.tiles().size(), 1u);

    const RgbaImage& source = *h.state.document.source_image;
    RgbaImage expected = make_blank_image(1501, 1001);
    reduce_rows(source.pixels.data(), size_t(source.width) * 4, source.width, source.height, 2,
                expected.pixels.data(), size_t(expected.width) * 4);
    EXPECT_TRUE(h.frame.textures.textures.at(texture.tiles()[0].id) == expected);

    // The quad covers the displayed picture; its far edges end where the picture does, half-way
    // into the last texel.
    const auto quads = h.image_quads();
    ASSERT_EQ(quads.size(), 1u);
    const DisplayedSize shown = displayed_size(3001, 2001, 900.0f / 2001.0f);
    expect_quad(
        quads[0],
        {h.view.min, {h.view.min.x + float(shown.width), h.view.min.y + float(shown.height)}},
        {0, 0}, {1500.5f / 1501.0f, 1000.5f / 1001.0f});

    // Zoomed in to real pixels, the texture is made again from the picture itself.
    zoom_to_real_pixels(h.state.view);
    h.run_frames(2);
    ASSERT_TRUE(h.state.display.display_texture);
    EXPECT_EQ(h.state.display.display_texture->reduction(), 1u);
    EXPECT_TRUE(h.frame.textures.textures.at(h.state.display.display_texture->tiles()[0].id) ==
                source);
}

}  // namespace
}  // namespace pixveil
