// The canvas previews; see canvas_overlays.h.
#include "ui/canvas_overlays.h"

#include <algorithm>
#include <vector>

#include "shell/app_state.h"
#include "ui/dotted_line.h"

namespace pixveil {

namespace {

void draw_free_form_preview(const AppState& state, const CanvasGeometry& g, ImDrawList& list,
                            const ScreenRect& clip) {
    const std::vector<PixelPos>& points = state.free_select_points;
    if (points.size() < 2) return;
    std::vector<Vec2f> screen;
    screen.reserve(points.size());
    for (const PixelPos& p : points)
        screen.push_back(pixel_to_screen(g, p));
    // Always shown closed: the last segment leads back to the first point.
    for (size_t k = 0; k < screen.size(); ++k) {
        draw_dotted_line(list, screen[k], screen[(k + 1) % screen.size()], kPreviewColour, clip);
    }
}

void draw_rectangle_preview(const AppState& state, const CanvasGeometry& g, ImDrawList& list,
                            const ScreenRect& clip) {
    if (!state.rect_start || !state.rect_end) return;
    const Vec2f a = pixel_to_screen(g, *state.rect_start);
    const Vec2f b = pixel_to_screen(g, *state.rect_end);
    const Vec2f top_left{std::min(a.x, b.x), std::min(a.y, b.y)};
    const Vec2f bottom_right{std::max(a.x, b.x), std::max(a.y, b.y)};
    const Vec2f top_right{bottom_right.x, top_left.y};
    const Vec2f bottom_left{top_left.x, bottom_right.y};
    draw_dotted_line(list, top_left, top_right, kPreviewColour, clip);
    draw_dotted_line(list, top_right, bottom_right, kPreviewColour, clip);
    draw_dotted_line(list, bottom_right, bottom_left, kPreviewColour, clip);
    draw_dotted_line(list, bottom_left, top_left, kPreviewColour, clip);
}

void draw_brush_ring(const AppState& state, const CanvasGeometry& g,
                     const CanvasInteraction& interaction, ImDrawList& list) {
    // During a stroke the ring sits on the last dab; between strokes it follows the pointer.
    std::optional<PixelPos> centre = state.last_brush_point;
    if (!centre && interaction.hovered && interaction.hover_pointer) {
        centre = screen_to_pixel(g, *interaction.hover_pointer);
    }
    if (!centre) return;
    add_circle_outline(list, pixel_to_screen(g, *centre), float(state.brush_size) * g.scale,
                       kBrushRingLineWidth, kPreviewColour);
}

}  // namespace

void draw_canvas_overlays(const AppState& state, const CanvasGeometry& g,
                          const CanvasInteraction& interaction, ImDrawList& list) {
    list.PushClipRect(ImVec2(g.inner.min.x, g.inner.min.y), ImVec2(g.inner.max.x, g.inner.max.y),
                      true);
    const ImVec2 clip_min = list.GetClipRectMin();
    const ImVec2 clip_max = list.GetClipRectMax();
    const ScreenRect clip{{clip_min.x, clip_min.y}, {clip_max.x, clip_max.y}};
    switch (state.tool) {
        case Tool::FreeSelect:
            draw_free_form_preview(state, g, list, clip);
            break;
        case Tool::RectSelect:
            draw_rectangle_preview(state, g, list, clip);
            break;
        case Tool::Brush:
            draw_brush_ring(state, g, interaction, list);
            break;
    }
    list.PopClipRect();
}

}  // namespace pixveil
