// The canvas previews; see canvas_overlays.h.
#include "ui/canvas_overlays.h"

#include "ui/dotted_line.h"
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
