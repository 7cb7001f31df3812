// The canvas's per-frame arithmetic: fit, displayed size, strips, clamp, zoom anchoring, the
// screen/pixel mapping and the texture coordinates of visible tiles.
#include "ui/canvas_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace pixveil {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SaturatingConversion, TruncatesTowardsZeroAndSaturates) {
    struct Case {
        float value;
        uint32_t u;
        int32_t s;
    };
    const Case cases[] = {
        {0.0f, 0, 0},
        {787.5f, 787, 787},  // truncated, not rounded
        {0.999f, 0, 0},
        {-0.5f, 0, 0},  // towards zero: -0.5 is 0 for both
        {-1.9f, 0, -1},
        {kNaN, 0, 0},
        {2147483520.0f, 2147483520u, 2147483520},  // the largest float below 2^31
        {2147483648.0f, 2147483648u, std::numeric_limits<int32_t>::max()},
        {-2147483648.0f, 0, std::numeric_limits<int32_t>::min()},
        {-3e9f, 0, std::numeric_limits<int32_t>::min()},
        {4294967040.0f, 4294967040u, std::numeric_limits<int32_t>::max()},
        {4294967296.0f, std::numeric_limits<uint32_t>::max(), std::numeric_limits<int32_t>::max()},
        {kInf, std::numeric_limits<uint32_t>::max(), std::numeric_limits<int32_t>::max()},
        {-kInf, 0, std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_u32_saturating(c.value), c.u) << c.value;
        EXPECT_EQ(to_i32_saturating(c.value), c.s) << c.value;
    }
}

TEST(FitZoom, ShowsTheWholePictureInTheViewAndNeverEnlargesIt) {
    struct Case {
        uint32_t width, height;
        float view_width, view_height, pixels_per_point;
        float fit;
        DisplayedSize expected;
    };
    const Case cases[] = {
        {700, 450, 1400, 900, 1, 1.0f, {700, 450}},        // small pictures keep their size
        {2800, 1800, 1400, 900, 1, 0.5f, {1400, 900}},     // exactly the view
        {1920, 1080, 1080, 770, 1, 0.5625f, {1080, 607}},  // the width decides; 607.5 cut
        {6000, 4000, 1080, 700, 1, 0.175f, {1050, 700}},   // 24 MP: the height decides
        {1920, 1080, 1080, 770, 2, 1.0f, {960, 540}},      // 2 pixels a point: real pixels
        {6000, 4000, 1080, 700, 2, 0.35f, {1050, 700}},    // the same points, more pixels
        {100000, 1, 1400, 900, 1, 0.014f, {1400, 1}},      // a sliver keeps one point
        {700, 450, 0, 0, 1, kSmallestFit, {1, 1}},         // no room: the smallest fit
    };
    for (const Case& c : cases) {
        const float w = float(c.width), h = float(c.height);
        const float fit = fit_zoom(w, h, c.view_width, c.view_height, c.pixels_per_point);
        EXPECT_FLOAT_EQ(fit, c.fit) << c.width << " x " << c.height;
        EXPECT_EQ(displayed_size(w, h, fit / c.pixels_per_point), c.expected)
            << c.width << " x " << c.height << " in " << c.view_width << " x " << c.view_height;
    }
}

TEST(FitZoom, TheFittedPictureNeedsNoScrollBarForAnyShape) {
    // Rounding must never make the fitted picture a point larger than the view.
    for (uint32_t w : {1u, 333u, 1919u, 1920u, 4001u, 6000u, 12345u, 65535u}) {
        for (uint32_t h : {1u, 7u, 1080u, 3999u, 4000u, 9999u}) {
            for (const Vec2f view : {Vec2f{1080, 770}, Vec2f{1401, 899}, Vec2f{97, 3}}) {
                const float fit = fit_zoom(float(w), float(h), view.x, view.y, 1.0f);
                const DisplayedSize shown = displayed_size(float(w), float(h), fit);
                const InnerSize inner = inner_size(view.x, view.y, shown);
                EXPECT_FALSE(inner.vertical_strip || inner.horizontal_strip)
                    << w << " x " << h << " in " << view.x << " x " << view.y;
            }
        }
    }
}

TEST(DisplayedSize, IsTheScaledSizeInWholePointsAtLeastOne) {
    struct Case {
        uint32_t width, height;
        float scale;
        DisplayedSize expected;
    };
    const Case cases[] = {
        {4000, 3000, 0.6f, {2400, 1800}},
        {1, 1, 0.25f, {1, 1}},          // at least one point each way
        {700, 450, 0.25f, {175, 112}},  // 112.5 truncated
        {1400, 900, 2.0f, {2800, 1800}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayed_size(float(c.width), float(c.height), c.scale), c.expected)
            << c.width << " x " << c.height << " at " << c.scale;
    }
}

TEST(DisplayReduction, TheLargestPowerOfTwoWhoseBlocksFitAScreenPixel) {
    const struct Case {
        uint32_t width, height;
        float screen_pixels;  // per image pixel
        uint32_t expected;
    } cases[] = {
        {6000, 4000, 0.225f, 4},    // 24 MP fitted: blocks of 0.9 screen pixels
        {12000, 8000, 0.1125f, 8},  // 96 MP fitted
        {2800, 1800, 0.5f, 2},      // exactly half size
        {2800, 1800, 0.51f, 1},     // a little more: the picture itself
        {6000, 4000, 1.0f, 1},      // full size and above
        {6000, 4000, 0.001f, 16},   // never more than the largest factor
        {1024, 1024, 0.1f, 1},      // a small picture is never reduced
        {1025, 1024, 0.1f, 8},      // just over
        {6000, 4000, 0.0f, 1},      // a scale that shows nothing
        {6000, 4000, -1.0f, 1},    {6000, 4000, std::nanf(""), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display_reduction(c.width, c.height, c.screen_pixels), c.expected)
            << c.width << " x " << c.height << " at " << c.screen_pixels;
    }
}

TEST(InnerSize, ReservesStripsOnlyWhereContentOverflows) {
    struct Case {
        float view_w, view_h;
        DisplayedSize displayed;
        float iw, ih;
        bool vertical, horizontal;
    };
    const Case cases[] = {
        // Both overflow: both strips.
        {1000, 800, {1400, 900}, 986, 786, true, true},
        // Exactly as large as the view: no strip (comparisons are strict).
        {1400, 900, {1400, 900}, 1400, 900, false, false},
        // Only the width overflows, and the height still fits above the strip.
        {1000, 1000, {1400, 900}, 1000, 986, false, true},
        // The horizontal strip pushes the height over: both strips.
        {1000, 905, {1400, 900}, 986, 891, true, true},
        // The height overflows by one point only.
        {1400, 899, {1400, 900}, 1386, 885, true, true},
        // Height overflows, width fits even beside the vertical strip.
        {1500, 800, {1400, 900}, 1486, 800, true, false},
        // Too small for the strips: 0, never negative.
        {10, 5, {1400, 900}, 0, 0, true, true},
        {-20, -3, {1, 1}, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        const InnerSize inner = inner_size(c.view_w, c.view_h, c.displayed);
        EXPECT_EQ(inner.width, c.iw) << c.view_w << " x " << c.view_h;
        EXPECT_EQ(inner.height, c.ih) << c.view_w << " x " << c.view_h;
        EXPECT_EQ(inner.vertical_strip, c.vertical) << c.view_w << " x " << c.view_h;
        EXPECT_EQ(inner.horizontal_strip, c.horizontal) << c.view_w << " x " << c.view_h;
    }
}

TEST(ClampedOffset, StaysBetweenZeroAndTheOverflow) {
    const DisplayedSize displayed{1400, 900};
    const InnerSize inner = inner_size(1000, 800, displayed);
    struct Case {
        Vec2f offset, expected;
    };
    const Case cases[] = {
        {{1e6f, 1e6f}, {414, 114}},  // the largest offset of a 1000 x 800 view
        {{-5, -1e6f}, {0, 0}},
        {{100, 50}, {100, 50}},
        {{kNaN, kInf}, {0, 114}},  // a NaN never sticks in the state
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clamped_offset(c.offset, displayed, inner), c.expected);
    }
    // Content smaller than the view cannot scroll at all.
    EXPECT_EQ(clamped_offset({30, 30}, {700, 450}, inner_size(1000, 800, {700, 450})),
              (Vec2f{0, 0}));
}

TEST(AnchoredOffset, KeepsThePicturePointUnderTheAnchor) {
    const Vec2f view_min{200, 0};
    struct Case {
        Vec2f offset, anchor;
        float old_scale, new_scale;
    };
    const Case cases[] = {
        {{0, 0}, {700, 400}, 0.5f, 1.0f},        // in, from the top-left
        {{500, 400}, {700, 400}, 1.0f, 0.5f},    // and back out
        {{123.5f, 77}, {201, 1}, 1.0f, 8.0f},    // at the view's corner
        {{40, 10}, {1199, 799}, 0.175f, 0.25f},  // fit to 25 %, at the far corner
        {{100, 0}, {200, 0}, 1.0f, 0.5f},        // out: may end negative, clamped later
    };
    for (const Case& c : cases) {
        const Vec2f after = anchored_offset(c.offset, view_min, c.anchor, c.old_scale, c.new_scale);
        // The image point under the anchor, before and after.
        const float before_x = (c.anchor.x - view_min.x + c.offset.x) / c.old_scale;
        const float before_y = (c.anchor.y - view_min.y + c.offset.y) / c.old_scale;
        EXPECT_NEAR((c.anchor.x - view_min.x + after.x) / c.new_scale, before_x, 1e-3f);
        EXPECT_NEAR((c.anchor.y - view_min.y + after.y) / c.new_scale, before_y, 1e-3f);
    }
    EXPECT_EQ(anchored_offset({0, 0}, view_min, {700, 400}, 0.5f, 1.0f), (Vec2f{500, 400}));
    EXPECT_EQ(anchored_offset({100, 0}, view_min, {200, 0}, 1.0f, 0.5f), (Vec2f{50, 0}));
}

// A 200 x 100 picture shown at scale 0.5 from (300, 40) in a view at (200, 0).
CanvasGeometry small_geometry() {
    const DisplayedSize displayed = displayed_size(200, 100, 0.5f);
    const ScreenRect view{{200, 0}, {1200, 800}};
    return make_canvas_geometry(200, 100, 0.5f, displayed, view,
                                inner_size(view.width(), view.height(), displayed),
                                Vec2f{-100, -40});
}

TEST(CanvasGeometry, VisiblePartIsThePictureWithinTheInnerRectangle) {
    const CanvasGeometry g = small_geometry();
    EXPECT_EQ(g.origin, (Vec2f{300, 40}));
    EXPECT_EQ(g.visible, (ScreenRect{{300, 40}, {400, 90}}));

    // Scrolled into a larger picture, the visible part is the inner rectangle.
    const DisplayedSize big{1400, 900};
    const ScreenRect view{{200, 0}, {1200, 800}};
    const InnerSize inner = inner_size(1000, 800, big);
    const CanvasGeometry scrolled =
        make_canvas_geometry(1400, 900, 1.0f, big, view, inner, Vec2f{414, 114});
    EXPECT_EQ(scrolled.inner, (ScreenRect{{200, 0}, {1186, 786}}));
    EXPECT_EQ(scrolled.visible, scrolled.inner);
    EXPECT_EQ(scrolled.origin, (Vec2f{200 - 414, -114}));

    // A view with no inner space shows nothing.
    const CanvasGeometry none = make_canvas_geometry(
        1400, 900, 1.0f, big, ScreenRect{{200, 0}, {210, 5}}, inner_size(10, 5, big), Vec2f{});
    EXPECT_TRUE(none.visible.empty());
}

TEST(ScreenToPixel, ClampsIntoThePictureAndTruncates) {
    const CanvasGeometry g = small_geometry();
    struct Case {
        Vec2f screen;
        PixelPos expected;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}},                // left of and above the picture
        {{5000, 5000}, {199, 99}},       // beyond the bottom-right corner
        {{300, 40}, {0, 0}},             // the top-left corner itself
        {{300.99f, 40.49f}, {1, 0}},     // inside pixel (1, 0)'s square
        {{350, 60}, {100, 40}},          // a pixel corner belongs to the pixel right-below
        {{399.99f, 89.99f}, {199, 99}},  // the last pixel's square
        {{5000, 50}, {199, 20}},         // right of the picture: the last column
        {{kNaN, kNaN}, {0, 0}},
        {{kInf, -kInf}, {199, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screen_to_pixel(g, c.screen), c.expected) << c.screen.x << ", " << c.screen.y;
    }
}

// Rectangle corners and outline points are grid points: the same as the pixel index inside
// the picture, but W or H at and beyond the right or bottom edge (200 x 100 at scale 0.5).
TEST(ScreenToGridPoint, ReachesTheFarEdgesAndMatchesThePixelInside) {
    const CanvasGeometry g = small_geometry();
    struct Case {
        Vec2f screen;
        PixelPos expected;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}},                // left of and above the picture
        {{300.99f, 40.49f}, {1, 0}},     // inside: the pixel's own index
        {{399.99f, 89.99f}, {199, 99}},  // the last pixel's square
        {{400, 90}, {200, 100}},         // exactly on the far corner
        {{5000, 5000}, {200, 100}},      // beyond the bottom-right corner
        {{5000, 50}, {200, 20}},         // right of the picture: the right edge
        {{350, 600}, {100, 100}},        // below the picture: the bottom edge
        {{kNaN, kNaN}, {0, 0}},
        {{kInf, -kInf}, {200, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screen_to_grid_point(g, c.screen), c.expected)
            << c.screen.x << ", " << c.screen.y;
    }
    // Everywhere over the picture itself the two mappings agree.
    for (float x = 300; x < 400; x += 0.37f) {
        for (float y = 40; y < 90; y += 0.41f) {
            ASSERT_EQ(screen_to_grid_point(g, {x, y}), screen_to_pixel(g, {x, y}))
                << x << ", " << y;
        }
    }
}

TEST(ScreenToPixel, EveryPixelCentreMapsBackToItsPixel) {
    // A scale that is not a power of two.
    const float scale = 1400.0f / 1920.0f;
    const DisplayedSize displayed = displayed_size(1920, 1080, scale);
    const ScreenRect view{{200, 0}, {1600, 900}};
    const CanvasGeometry g = make_canvas_geometry(1920, 1080, scale, displayed, view,
                                                  inner_size(1400, 900, displayed), Vec2f{});
    for (int32_t x = 0; x < 1920; ++x) {
        const Vec2f corner = pixel_to_screen(g, {x, 1079 - x % 1080});
        const Vec2f centre{corner.x + scale * 0.5f, corner.y + scale * 0.5f};
        ASSERT_EQ(screen_to_pixel(g, centre), (PixelPos{x, 1079 - x % 1080}));
    }
}

TEST(PixelToScreen, GivesThePixelsTopLeftCorner) {
    const CanvasGeometry g = small_geometry();
    EXPECT_EQ(pixel_to_screen(g, {0, 0}), (Vec2f{300, 40}));
    EXPECT_EQ(pixel_to_screen(g, {10, 10}), (Vec2f{305, 45}));
    EXPECT_EQ(pixel_to_screen(g, {199, 99}), (Vec2f{399.5f, 89.5f}));
}

TEST(VisibleTileQuad, WholePictureTileShowsTheVisiblePartWithItsCoordinates) {
    const DisplayedSize displayed{1400, 900};
    const ScreenRect view{{200, 0}, {1200, 800}};
    const CanvasGeometry g = make_canvas_geometry(
        2800, 1800, 0.5f, displayed, view, inner_size(1000, 800, displayed), Vec2f{414, 114});
    const auto quad = visible_tile_quad(g, TextureTile{1, 0, 0, 2800, 1800});
    ASSERT_TRUE(quad);
    EXPECT_EQ(quad->screen, g.visible);
    EXPECT_EQ(quad->uv_min, (Vec2f{414.0f / 1400.0f, 114.0f / 900.0f}));
    EXPECT_EQ(quad->uv_max, (Vec2f{1.0f, 1.0f}));
}

TEST(VisibleTileQuad, TilesOfAWidePictureMeetWithoutGapsAndMapToTheirOwnPixels) {
    // 20000 x 3000 held in tiles of at most 8192 x 2048, at zoom 2 (3.5 points per 25 pixels).
    const float w = 20000, h = 3000;
    const float scale = 2.0f * (1400.0f / 20000.0f);
    const DisplayedSize displayed = displayed_size(w, h, scale);
    ASSERT_EQ(displayed, (DisplayedSize{2800, 420}));
    std::vector<TextureTile> tiles;
    TextureId id = 1;
    for (uint32_t y = 0; y < 3000; y += 2048) {
        for (uint32_t x = 0; x < 20000; x += 8192) {
            tiles.push_back({id++, x, y, std::min(8192u, 20000 - x), std::min(2048u, 3000 - y)});
        }
    }
    const ScreenRect view{{200, 0}, {1200, 300}};
    const InnerSize inner = inner_size(1000, 300, displayed);
    for (float offset_x : {0.0f, 640.0f, 1146.88f, 1800.0f}) {
        const Vec2f offset = clamped_offset({offset_x, 57.3f}, displayed, inner);
        const CanvasGeometry g = make_canvas_geometry(w, h, scale, displayed, view, inner, offset);
        double covered = 0;
        for (const TextureTile& tile : tiles) {
            const auto quad = visible_tile_quad(g, tile);
            if (!quad) continue;
            covered += double(quad->screen.width()) * quad->screen.height();
            // Each corner of the quad shows, in its tile, the picture pixel under it on screen.
            for (const auto& [screen, uv] : {std::pair{quad->screen.min, quad->uv_min},
                                             std::pair{quad->screen.max, quad->uv_max}}) {
                const float picture_x = (screen.x - g.origin.x) / scale;
                const float picture_y = (screen.y - g.origin.y) / scale;
                EXPECT_NEAR(float(tile.x) + uv.x * float(tile.width), picture_x, 0.05f);
                EXPECT_NEAR(float(tile.y) + uv.y * float(tile.height), picture_y, 0.05f);
            }
            EXPECT_GE(quad->uv_min.x, 0.0f);
            EXPECT_LE(quad->uv_max.x, 1.0f);
        }
        // The quads tile the visible part exactly: no gap, no overlap.
        EXPECT_NEAR(covered, double(g.visible.width()) * g.visible.height(), 0.5) << offset_x;
    }
}

}  // namespace
}  // namespace pixveil
