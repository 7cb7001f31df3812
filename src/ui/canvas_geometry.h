// The canvas's per-frame geometry: fitting the picture into the canvas, the displayed size,
// the strips kept for the scroll bars, the clamp of the scroll offset, and the mapping between
// screen points and image pixels. Pure arithmetic with no GUI calls, so it is tested directly.
#pragma once

#include <cstdint>
#include <optional>

#include "editing/picture_reduction.h"
#include "editing/pixel_geometry.h"
#include "ui/texture_store.h"
#include "ui/vec2f.h"

namespace pixveil {

// The smallest fit: a canvas with no room left still gets a zoom to divide by.
inline constexpr float kSmallestFit = 1e-4f;
// Thickness of the strip kept free along the right and bottom edge for a scroll bar.
inline constexpr float kScrollStripThickness = 14.0f;
// A zoom differing from last_zoom by more than this moves the view about its anchor (FLT_EPSILON).
inline constexpr float kZoomChangeThreshold = 1.1920929e-7f;

// An axis-aligned rectangle in screen points. Empty unless max lies right of and below min.
struct ScreenRect {
    Vec2f min;
    Vec2f max;

    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    bool empty() const { return !(max.x > min.x && max.y > min.y); }
    bool operator==(const ScreenRect&) const = default;
};

// Converts to an unsigned 32-bit integer: truncates towards zero; negative and NaN give 0,
// values beyond the range give 4294967295.
uint32_t to_u32_saturating(float value);
// Converts to a signed 32-bit integer: truncates towards zero, saturates at both ends, NaN
// gives 0.
int32_t to_i32_saturating(float value);

// The zoom (screen pixels per image pixel) that shows the whole picture in a canvas of
// view_width x view_height points, on a screen of `pixels_per_point` pixels per point; never
// above 1 (real pixels), never below kSmallestFit.
float fit_zoom(float image_width, float image_height, float view_width, float view_height,
               float pixels_per_point);

// How much the display texture of a width x height picture may be reduced when one of its
// pixels covers `screen_pixels_per_image_pixel` pixels of the screen: the largest power of two,
// up to kMaxReduction, whose blocks still cover at most one screen pixel each; 1 (the picture
// itself) from half size up. A texture reduced so is as sharp on screen as the picture, and a
// fraction of its size to make and to update. A picture of up to kSmallPicturePixels is never
// reduced: its texture costs little, and kept whole it never has to be made again for a zoom.
inline constexpr uint64_t kSmallPicturePixels = uint64_t(1) << 20;
uint32_t display_reduction(uint32_t width, uint32_t height, float screen_pixels_per_image_pixel);

// The picture's size on screen in whole points, at least 1 x 1.
struct DisplayedSize {
    uint32_t width = 1;
    uint32_t height = 1;
    bool operator==(const DisplayedSize&) const = default;
};
DisplayedSize displayed_size(float image_width, float image_height, float scale);

// The view less the strips kept for scroll bars. Content exactly as large as the space needs no
// strip; a view too small for the strips gets 0.
struct InnerSize {
    float width = 0;
    float height = 0;
    bool vertical_strip = false;    // a strip along the right edge
    bool horizontal_strip = false;  // a strip along the bottom edge
};
InnerSize inner_size(float view_width, float view_height, DisplayedSize displayed);

// The scroll offset after the scale (points per image pixel) changed from old_scale to
// new_scale: the picture point under screen point `anchor` stays under it, for a view whose
// top-left corner is `view_min`. Not clamped.
Vec2f anchored_offset(Vec2f offset, Vec2f view_min, Vec2f anchor, float old_scale, float new_scale);

// Each component limited to 0 .. max(displayed length - inner length, 0). NaN gives 0.
Vec2f clamped_offset(Vec2f offset, DisplayedSize displayed, const InnerSize& inner);

// Everything the gestures and overlays need to know about this frame's view.
struct CanvasGeometry {
    float image_width = 1;   // W
    float image_height = 1;  // H
    float scale = 1;         // screen points per image pixel
    DisplayedSize displayed;
    ScreenRect view;     // V: all the space the central panel had left
    ScreenRect inner;    // I: the view less the scroll-bar strips
    Vec2f origin;        // O: the screen position of the picture's top-left corner, whole points
    ScreenRect visible;  // Vis: the part of the picture on screen; may be empty
};

// Fills in the origin and the visible part from the other fields and the clamped offset. The
// origin is rounded to whole points, so that at real pixels each picture pixel falls on one
// screen pixel instead of blurring across two.
CanvasGeometry make_canvas_geometry(float image_width, float image_height, float scale,
                                    DisplayedSize displayed, ScreenRect view,
                                    const InnerSize& inner, Vec2f scroll_offset);

// The image pixel under screen position p, clamped into the picture.
PixelPos screen_to_pixel(const CanvasGeometry& geometry, Vec2f p);
// The pixel corner (grid point) at or left of and above screen position p, clamped to 0..W and
// 0..H. Inside the picture it is the pixel's index, as screen_to_pixel gives it; at or beyond the
// right or bottom edge it is W or H, so a region reaching there covers the last column or row.
PixelPos screen_to_grid_point(const CanvasGeometry& geometry, Vec2f p);
// The screen position of pixel p's top-left corner.
Vec2f pixel_to_screen(const CanvasGeometry& geometry, PixelPos p);

// One textured rectangle: where it goes on screen and which part of its texture it shows.
struct TexturedQuad {
    ScreenRect screen;
    Vec2f uv_min;
    Vec2f uv_max;
};

// The part of `tile` (a rectangle of the picture held by one texture) that lies in the visible
// part, with that tile's own texture coordinates; none when the two do not overlap. A tile that
// covers the whole picture gets exactly the visible rectangle and the picture's coordinates.
std::optional<TexturedQuad> visible_tile_quad(const CanvasGeometry& geometry,
                                              const TextureTile& tile);

}  // namespace pixveil
