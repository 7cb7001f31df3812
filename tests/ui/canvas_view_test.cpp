// The canvas view in whole frames: the placeholder, the fitted and zoomed picture, painting the
// visible part (also of a tiled picture), re-centring on zoom changes and the wheel.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas_test_harness.h"
#include "editing/picture_reduction.h"
#include "gesture_fields.h"
#include "ui/canvas_geometry.h"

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

TEST(CanvasView, PaintsThePictureFittedAndZoomedAtTheViewsTopLeft) {
    struct Case {
        uint32_t width, height;
        float zoom;
        float dw, dh;
    };
    const Case cases[] = {
        {700, 450, 1.0f, 700, 450},      // fit 1: own size
        {2800, 1800, 1.0f, 1400, 900},   // fit 0.5
        {1920, 1080, 1.0f, 1400, 787},   // 787.5 truncated
        {4000, 3000, 2.0f, 2400, 1800},  // zoomed in
        {1, 1, 0.25f, 1, 1},             // never smaller than one point
    };
    for (const Case& c : cases) {
        CanvasHarness h(2500, 1900);  // large enough for every case: no scroll bars
        h.open(c.width, c.height);
        h.state.view.zoom = h.state.view.last_zoom = c.zoom;
        h.run_frames(2);
        const auto quads = h.image_quads();
        ASSERT_EQ(quads.size(), 1u) << c.width << " x " << c.height;
        expect_quad(quads[0], {h.view.min, {h.view.min.x + c.dw, h.view.min.y + c.dh}}, {0, 0},
                    {1, 1});
        EXPECT_EQ(quads[0].texture, h.frame.textures.imgui_texture_id(
                                        h.state.display.display_texture->tiles().at(0).id));
    }
}

TEST(CanvasView, PaintsOnlyTheVisiblePartWithMatchingTextureCoordinates) {
    CanvasHarness h(1000, 800);
    h.open(2800, 1800);  // displayed 1400 x 900, inner 986 x 786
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

TEST(CanvasView, ZoomChangeKeepsThePicturesCentreInPlace) {
    CanvasHarness h(1000, 800);
    h.open(2800, 1800);
    h.run_frames(2);
    h.state.view.zoom = 2.0f;
    h.run_frame();
    // Displayed 1400 x 900 -> 2800 x 1800 adds half the growth; within the clamp (1814, 1014).
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{700, 450}));
    EXPECT_EQ(h.state.view.last_zoom, 2.0f);
    h.run_frame();  // no change without a new zoom
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{700, 450}));

    h.state.view.zoom = 1.0f;
    h.run_frame();
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{0, 0}));

    // Zooming out clamps: a half-way scrolled view at zoom 1 going to 0.5 ends at 0 (fits).
    h.state.view.scroll_offset = {300, 100};
    h.run_frame();
    h.state.view.zoom = 0.5f;
    h.run_frame();
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{0, 0}));
    EXPECT_EQ(h.state.view.last_zoom, 0.5f);
}

TEST(CanvasView, ZoomWithinTheThresholdDoesNotRecentre) {
    CanvasHarness h(1000, 800);
    h.open(2800, 1800);
    h.state.view.scroll_offset = {100, 50};
    h.run_frame();
    // One float step above 1 differs by exactly the threshold, which is not more than it.
    h.state.view.zoom = std::nextafter(1.0f, 2.0f);
    h.run_frame();
    EXPECT_EQ(h.state.view.last_zoom, 1.0f);
    EXPECT_EQ(h.state.view.scroll_offset, (Vec2f{100, 50}));
}

TEST(CanvasView, WheelMovesFiftyPointsPerNotchWhereverThePointerIs) {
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
        h.state.view.zoom = h.state.view.last_zoom = 2.0f;  // room to scroll: up to (1814, 1014)
        h.state.view.scroll_offset = {100, 100};
        h.move(50, 50);  // outside the canvas window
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
    }
}

TEST(CanvasView, ViewsTooSmallForTheStripsShowNothingAndDoNotCrash) {
    for (Vec2f size : {Vec2f{10, 5}, Vec2f{14, 14}, Vec2f{1, 1}, Vec2f{14, 600}}) {
        CanvasHarness h(size.x, size.y);
        ImGui::GetStyle().WindowMinSize = ImVec2(1, 1);
        h.open(2800, 1800);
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
    h.state.view.zoom = h.state.view.last_zoom = 8.0f;
    h.state.view.scroll_offset = {1800.5f, 40};  // pixels 3215 to 4976: across two tiles
    h.run_frames(2);
    ASSERT_TRUE(h.state.display.display_texture);
    ASSERT_EQ(h.state.display.display_texture->reduction(), 1u);
    const auto& tiles = h.state.display.display_texture->tiles();
    ASSERT_GT(tiles.size(), 1u);

    const float scale = 8.0f * 1400.0f / 20000.0f;
    const Vec2f origin{h.view.min.x - h.state.view.scroll_offset.x,
                       h.view.min.y - h.state.view.scroll_offset.y};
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
    CanvasHarness h(2500, 1900);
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

    // Zoomed in to full size, the texture is made again from the picture itself.
    h.state.view.zoom = 4.0f;
    h.run_frames(2);
    ASSERT_TRUE(h.state.display.display_texture);
    EXPECT_EQ(h.state.display.display_texture->reduction(), 1u);
    EXPECT_TRUE(h.frame.textures.textures.at(h.state.display.display_texture->tiles()[0].id) ==
                source);
}

}  // namespace
}  // namespace pixveil
