// The canvas previews; see canvas_overlays.h.
#include "ui/canvas_overlays.h"

#include <algorithm>

#include "shell/app_state.h"
#include "ui/dotted_line.h"

namespace pixveil {

namespace {

void add_dotted_line(CanvasPreview& preview, Vec2f from, Vec2f to) {
    for_each_dot(from, to, [&](Vec2f dot) { preview.dots.push_back(dot); });
}

void add_free_form_outline(CanvasPreview& preview, const AppState& state, const CanvasGeometry& g) {
    const std::vector<PixelPos>& points = state.free_select_points;
    if (points.size() < 2) return;
    std::vector<Vec2f> screen;
    screen.reserve(points.size());
    for (const PixelPos& p : points)
        screen.push_back(pixel_to_screen(g, p));
    // Always shown closed: the last segment leads back to the first point.
    for (size_t k = 0; k < screen.size(); ++k) {
        add_dotted_line(preview, screen[k], screen[(k + 1) % screen.size()]);
    }
}

void add_rectangle_outline(CanvasPreview& preview, const AppState& state, const CanvasGeometry& g) {
    if (!state.rect_start || !state.rect_end) return;
    const Vec2f a = pixel_to_screen(g, *state.rect_start);
    const Vec2f b = pixel_to_screen(g, *state.rect_end);
    const Vec2f top_left{std::min(a.x, b.x), std::min(a.y, b.y)};
    const Vec2f bottom_right{std::max(a.x, b.x), std::max(a.y, b.y)};
    const Vec2f top_right{bottom_right.x, top_left.y};
    const Vec2f bottom_left{top_left.x, bottom_right.y};
    add_dotted_line(preview, top_left, top_right);
    add_dotted_line(preview, top_right, bottom_right);
    add_dotted_line(preview, bottom_right, bottom_left);
    add_dotted_line(preview, bottom_left, top_left);
}

std::optional<BrushRing> brush_ring(const AppState& state, const CanvasGeometry& g,
                                    const CanvasInteraction& interaction) {
    // During a stroke the ring sits on the last dab; between strokes it follows the pointer.
    std::optional<PixelPos> centre = state.last_brush_point;
    if (!centre && interaction.hovered && interaction.hover_pointer) {
        centre = screen_to_pixel(g, *interaction.hover_pointer);
    }
    if (!centre) return std::nullopt;
    return BrushRing{pixel_to_screen(g, *centre), float(state.brush_size) * g.scale};
}

}  // namespace

CanvasPreview canvas_preview(const AppState& state, const CanvasGeometry& g,
                             const CanvasInteraction& interaction) {
    CanvasPreview preview;
    switch (state.tool) {
        case Tool::FreeSelect:
            add_free_form_outline(preview, state, g);
            break;
        case Tool::RectSelect:
            add_rectangle_outline(preview, state, g);
            break;
        case Tool::Brush:
            preview.ring = brush_ring(state, g, interaction);
            break;
    }
    return preview;
}

void draw_canvas_overlays(const AppState& state, const CanvasGeometry& g,
                          const CanvasInteraction& interaction, ImDrawList& list) {
    const CanvasPreview preview = canvas_preview(state, g, interaction);
    list.PushClipRect(ImVec2(g.inner.min.x, g.inner.min.y), ImVec2(g.inner.max.x, g.inner.max.y),
                      true);
    const ImVec2 clip_min = list.GetClipRectMin();
    const ImVec2 clip_max = list.GetClipRectMax();
    // Dots wholly outside the clip rectangle would be clipped away anyway; skip them.
    const float reach = kDotRadius + kDotLineWidth * 0.5f;
    for (const Vec2f& dot : preview.dots) {
        if (dot.x + reach < clip_min.x || dot.x - reach > clip_max.x ||
            dot.y + reach < clip_min.y || dot.y - reach > clip_max.y) {
            continue;
        }
        add_circle_outline(list, dot, kDotRadius, kDotLineWidth, kPreviewColour);
    }
    if (preview.ring) {
        add_circle_outline(list, preview.ring->centre, preview.ring->radius, kBrushRingLineWidth,
                           kPreviewColour);
    }
    list.PopClipRect();
}

}  // namespace pixveil
