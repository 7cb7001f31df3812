// The canvas previews; see canvas_overlays.h.
#include "ui/canvas_overlays.h"

#include "ui/dotted_line.h"
#include "ui/interface_scale.h"
#include "ui/tools/tool_table.h"

namespace pixveil {

CanvasPreview canvas_preview(const Gesture& gesture, const ToolSettings& settings,
                             const CanvasGeometry& g, const CanvasInteraction& interaction) {
    CanvasPreview preview;
    canvas_tool(settings.tool).preview(gesture.progress, settings, g, interaction, preview);
    return preview;
}

void draw_canvas_overlays(const Gesture& gesture, const ToolSettings& settings,
                          const CanvasGeometry& g, const CanvasInteraction& interaction,
                          ImDrawList& list) {
    const CanvasPreview preview = canvas_preview(gesture, settings, g, interaction);
    // The last argument intersects this rectangle with the clip already in force, so the limits
    // read back below can be smaller than the inner rectangle.
    list.PushClipRect(ImVec2(g.inner.min.x, g.inner.min.y), ImVec2(g.inner.max.x, g.inner.max.y),
                      true);
    const ImVec2 clip_min = list.GetClipRectMin();
    const ImVec2 clip_max = list.GetClipRectMax();
    // Dots wholly outside the clip rectangle would be clipped away anyway; skip them.
    const float scale = interface_scale();
    const float dot_radius = kDotRadius * scale;
    const float dot_line = kDotLineWidth * scale;
    // The outline straddles its radius, so half its width lies outside: a radius of 2 with a line
    // of 1 reaches 2.5 from the centre.
    const float reach = dot_radius + dot_line * 0.5f;
    for (const Vec2f& dot : preview.dots) {
        // Strict comparisons keep a dot that just touches the edge.
        if (dot.x + reach < clip_min.x || dot.x - reach > clip_max.x ||
            dot.y + reach < clip_min.y || dot.y - reach > clip_max.y) {
            continue;
        }
        add_circle_outline(list, dot, dot_radius, dot_line, kPreviewColour);
    }
    // The ring is left to the clip rectangle alone; its radius is used as the preview gives it,
    // and only the line width is scaled.
    if (preview.ring) {
        add_circle_outline(list, preview.ring->centre, preview.ring->radius,
                           kBrushRingLineWidth * scale, kPreviewColour);
    }
    // Balances the push above; without it, whatever is drawn into this list later would stay
    // clipped to the picture's view.
    list.PopClipRect();
}

}  // namespace pixveil
