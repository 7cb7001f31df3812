// The previews drawn over the picture: the brush ring, the dotted rectangle and the dotted,
// always closed free-form outline, all red, clipped to the inner rectangle of the view.
#pragma once

#include <imgui.h>

#include "ui/canvas_geometry.h"
#include "ui/canvas_interaction.h"

namespace pixveil {

struct AppState;

inline constexpr ImU32 kPreviewColour = IM_COL32(255, 0, 0, 255);
inline constexpr float kBrushRingLineWidth = 2.0f;

// Draws the active tool's preview into `list`, clipped to the inner rectangle and the list's
// current clip rectangle (the panel's).
void draw_canvas_overlays(const AppState& state, const CanvasGeometry& geometry,
                          const CanvasInteraction& interaction, ImDrawList& list);

}  // namespace pixveil
