// Turning pointer input on the visible picture into edits for the active tool. A stroke runs
// from the frame a button goes down on the picture to the frame it is released; the first
// frame after it commits through the tool that began it.
#pragma once

#include "editing/document.h"
#include "ui/canvas_geometry.h"
#include "ui/canvas_interaction.h"
#include "ui/tool.h"
#include "ui/tools/gesture.h"

namespace pixveil {

// One frame of the stroke state machine (stroke_active): while the canvas is operated, the
// active tool begins (in the first such frame) and moves to the pointer's pixel; in the first
// frame it is not, the tool in progress finishes.
void handle_canvas_gestures(Gesture& gesture, Document& doc, const ToolSettings& settings,
                            const CanvasGeometry& geometry, const CanvasInteraction& interaction);

}  // namespace pixveil
