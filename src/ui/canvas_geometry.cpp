// The canvas's per-frame geometry; see canvas_geometry.h.
#include "ui/canvas_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pixveil {

// ---- Conversions

uint32_t to_u32_saturating(float value) {
    if (!(value > 0.0f)) return 0;  // negative, zero and NaN
    if (value >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

int32_t to_i32_saturating(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// ---- Fit, displayed size, strips and clamp

float fit_zoom(float image_width, float image_height, float view_width, float view_height,
               float pixels_per_point) {
    const float points = std::min(view_width / image_width, view_height / image_height);
    const float fit = points * pixels_per_point;
    // fmax/fmin drop a NaN (a picture or a view of no size), which ends as the smallest fit.
    return std::fmax(std::fmin(fit, 1.0f), kSmallestFit);
}

uint32_t display_reduction(uint32_t width, uint32_t height, float screen_pixels_per_image_pixel) {
    if (uint64_t(width) * height <= kSmallPicturePixels) return 1;
    if (!(screen_pixels_per_image_pixel > 0.0f)) return 1;  // NaN, 0, negative
    uint32_t reduction = 1;
    while (reduction < kMaxReduction &&
           float(reduction * 2) * screen_pixels_per_image_pixel <= 1.0f)
        reduction *= 2;
    return reduction;
}

DisplayedSize displayed_size(float image_width, float image_height, float scale) {
    return {std::max(to_u32_saturating(image_width * scale), 1u),
            std::max(to_u32_saturating(image_height * scale), 1u)};
}

InnerSize inner_size(float view_width, float view_height, DisplayedSize displayed) {
    const float dw = float(displayed.width);
    const float dh = float(displayed.height);
    // A first guess of the other bar's strip decides whether this axis still fits.
    const float guess_horizontal = view_width < dw ? kScrollStripThickness : 0.0f;
    const float guess_vertical = view_height < dh ? kScrollStripThickness : 0.0f;
    InnerSize inner;
    inner.vertical_strip = view_height - guess_horizontal < dh;
    inner.horizontal_strip = view_width - guess_vertical < dw;
    inner.width =
        std::max(inner.vertical_strip ? view_width - kScrollStripThickness : view_width, 0.0f);
    inner.height =
        std::max(inner.horizontal_strip ? view_height - kScrollStripThickness : view_height, 0.0f);
    return inner;
}

Vec2f anchored_offset(Vec2f offset, Vec2f view_min, Vec2f anchor, float old_scale,
                      float new_scale) {
    // The anchor lies (anchor - view_min + offset) / old_scale image pixels from the picture's
    // top-left corner; at the new scale that many pixels must end at the anchor again.
    const float ratio = new_scale / old_scale;
    const Vec2f from_view{anchor.x - view_min.x, anchor.y - view_min.y};
    return {(from_view.x + offset.x) * ratio - from_view.x,
            (from_view.y + offset.y) * ratio - from_view.y};
}

Vec2f clamped_offset(Vec2f offset, DisplayedSize displayed, const InnerSize& inner) {
    // fmax/fmin drop a NaN operand, so a NaN offset comes back as 0 instead of sticking.
    const float max_x = std::fmax(float(displayed.width) - inner.width, 0.0f);
    const float max_y = std::fmax(float(displayed.height) - inner.height, 0.0f);
    return {std::fmin(std::fmax(offset.x, 0.0f), max_x),
            std::fmin(std::fmax(offset.y, 0.0f), max_y)};
}

// ---- The frame's rectangles and the mapping

CanvasGeometry make_canvas_geometry(float image_width, float image_height, float scale,
                                    DisplayedSize displayed, ScreenRect view,
                                    const InnerSize& inner, Vec2f scroll_offset) {
    CanvasGeometry g;
    g.image_width = image_width;
    g.image_height = image_height;
    g.scale = scale;
    g.displayed = displayed;
    g.view = view;
    g.inner = {view.min, {view.min.x + inner.width, view.min.y + inner.height}};
    g.origin = {std::round(view.min.x - scroll_offset.x), std::round(view.min.y - scroll_offset.y)};
    g.visible.min = {std::max(g.origin.x, view.min.x), std::max(g.origin.y, view.min.y)};
    g.visible.max = {std::min(g.origin.x + float(displayed.width), g.inner.max.x),
                     std::min(g.origin.y + float(displayed.height), g.inner.max.y)};
    return g;
}

PixelPos screen_to_pixel(const CanvasGeometry& g, Vec2f p) {
    const float x = std::min(std::max((p.x - g.origin.x) / g.scale, 0.0f), g.image_width - 1.0f);
    const float y = std::min(std::max((p.y - g.origin.y) / g.scale, 0.0f), g.image_height - 1.0f);
    return {to_i32_saturating(x), to_i32_saturating(y)};
}

PixelPos screen_to_grid_point(const CanvasGeometry& g, Vec2f p) {
    const float x = std::min(std::max((p.x - g.origin.x) / g.scale, 0.0f), g.image_width);
    const float y = std::min(std::max((p.y - g.origin.y) / g.scale, 0.0f), g.image_height);
    return {to_i32_saturating(x), to_i32_saturating(y)};
}

Vec2f pixel_to_screen(const CanvasGeometry& g, PixelPos p) {
    return {float(p.x) * g.scale + g.origin.x, float(p.y) * g.scale + g.origin.y};
}

// ---- Tiles

namespace {

// One axis of a tile: the screen span [start, end) and texture coordinates [uv0, uv1].
struct TileSpan {
    float start = 0, end = 0, uv0 = 0, uv1 = 0;
};

// The tile covers picture pixels [first, first + count) of an axis `image_length` long that is
// shown `displayed` points long from `origin`; [visible0, visible1) is on screen.
std::optional<TileSpan> tile_span(float origin, float displayed, float image_length, float visible0,
                                  float visible1, uint32_t first, uint32_t count) {
    if (count == 0) return std::nullopt;
    const float first_f = float(first);
    const float last_f = float(first) + float(count);
    if (first == 0 && last_f == image_length) {
        // The one tile of an untiled picture: the visible part with the picture's coordinates.
        if (!(visible1 > visible0)) return std::nullopt;
        return TileSpan{visible0, visible1, (visible0 - origin) / displayed,
                        (visible1 - origin) / displayed};
    }
    // Screen position of a pixel edge; both neighbours of an inner edge compute it the same way,
    // so adjacent tiles meet without a gap, and the picture's far edge lands exactly on it.
    auto edge = [&](float pixel) {
        if (pixel >= image_length) return origin + displayed;
        return origin + pixel * displayed / image_length;
    };
    const float start = std::max(edge(first_f), visible0);
    const float end = std::min(edge(last_f), visible1);
    if (!(end > start)) return std::nullopt;
    auto tile_uv = [&](float screen) {
        const float pixel = (screen - origin) / displayed * image_length;
        return std::clamp((pixel - first_f) / float(count), 0.0f, 1.0f);
    };
    return TileSpan{start, end, tile_uv(start), tile_uv(end)};
}

}  // namespace

std::optional<TexturedQuad> visible_tile_quad(const CanvasGeometry& g, const TextureTile& tile) {
    if (g.visible.empty()) return std::nullopt;
    const auto x = tile_span(g.origin.x, float(g.displayed.width), g.image_width, g.visible.min.x,
                             g.visible.max.x, tile.x, tile.width);
    if (!x) return std::nullopt;
    const auto y = tile_span(g.origin.y, float(g.displayed.height), g.image_height, g.visible.min.y,
                             g.visible.max.y, tile.y, tile.height);
    if (!y) return std::nullopt;
    return TexturedQuad{
        {{x->start, y->start}, {x->end, y->end}}, {x->uv0, y->uv0}, {x->uv1, y->uv1}};
}

}  // namespace pixveil
