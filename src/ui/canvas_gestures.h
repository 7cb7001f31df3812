// Turning pointer input on the visible picture into edits for the active tool. A stroke runs
// from the frame a button goes down on the picture to the frame it is released; the first
// frame after it commits the region and pushes a history entry.
#pragma once

#include "ui/canvas_geometry.h"
#include "ui/canvas_interaction.h"

namespace pixveil {

struct AppState;
struct Platform;

// One frame of the stroke state machine (stroke_active): while the canvas is operated, stamps
// a brush dab (covering the path from the stroke's previous dab), records a rectangle corner or
// appends an outline point at the pointer's position; in the first frame it is not, ends the
// stroke.
void handle_canvas_gestures(AppState& state, Platform& platform, const CanvasGeometry& geometry,
                            const CanvasInteraction& interaction);

}  // namespace pixveil
