// The previews drawn over the picture: the brush ring, the dotted rectangle and the dotted,
// always closed free-form outline, all red, clipped to the inner rectangle of the view. What to
// draw is computed first as plain shapes, then drawn.
#pragma once

#include <imgui.h>

#include <optional>
#include <vector>

#include "ui/canvas_geometry.h"
#include "ui/canvas_interaction.h"

namespace pixveil {

struct AppState;

inline constexpr ImU32 kPreviewColour = IM_COL32(255, 0, 0, 255);
inline constexpr float kBrushRingLineWidth = 2.0f;

struct BrushRing {
    Vec2f centre;
    float radius = 0;
};

// The shapes of this frame's preview for the active tool: the dots of the dotted lines in
// drawing order, and the brush ring.
struct CanvasPreview {
    std::vector<Vec2f> dots;
    std::optional<BrushRing> ring;
};

CanvasPreview canvas_preview(const AppState& state, const CanvasGeometry& geometry,
                             const CanvasInteraction& interaction);

// Draws the active tool's preview into `list`, clipped to the inner rectangle and the list's
// current clip rectangle (the panel's).
void draw_canvas_overlays(const AppState& state, const CanvasGeometry& geometry,
                          const CanvasInteraction& interaction, ImDrawList& list);

}  // namespace pixveil
