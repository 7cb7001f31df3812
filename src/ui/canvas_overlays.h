// The previews drawn over the picture: the brush ring, the dotted rectangle and the dotted,
// always closed free-form outline, all red, clipped to the inner rectangle of the view. What to
// draw is computed first as plain shapes, then drawn.
#pragma once

#include <imgui.h>

#include "ui/canvas_geometry.h"
#include "ui/canvas_interaction.h"
#include "ui/canvas_preview.h"
#include "ui/tool.h"
#include "ui/tools/gesture.h"

namespace pixveil {

inline constexpr ImU32 kPreviewColour = IM_COL32(255, 0, 0, 255);
inline constexpr float kBrushRingLineWidth = 2.0f;

// The shapes of this frame's preview for the active tool, from the tool table.
CanvasPreview canvas_preview(const Gesture& gesture, const ToolSettings& settings,
                             const CanvasGeometry& geometry, const CanvasInteraction& interaction);

// Draws the active tool's preview into `list`, clipped to the inner rectangle and the list's
// current clip rectangle (the panel's).
void draw_canvas_overlays(const Gesture& gesture, const ToolSettings& settings,
                          const CanvasGeometry& geometry, const CanvasInteraction& interaction,
                          ImDrawList& list);

}  // namespace pixveil
