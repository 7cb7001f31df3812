// Turning pointer input on the visible picture into edits for the active tool. A stroke runs
// from the frame a button goes down on the picture to the frame it is released; the first
// frame after it commits through the tool that began it.
#pragma once

#include <optional>
#include <string>

#include "editing/document.h"
#include "ui/canvas_geometry.h"
#include "ui/canvas_interaction.h"
#include "ui/tool.h"
#include "ui/tools/gesture.h"

namespace pixveil {

// What a frame of gestures has to tell the user.
struct GestureReport {
    // Under "復元防止" no key could be drawn for the stroke (the system's reason): its mosaic
    // was not written.
    std::optional<std::string> stroke_key_failure;
    // Memory ran out while the stroke wrote (a tile of the layer, the mosaic of its box): that
    // write left the layer as it was, and the stroke goes on or ends as the pointer says.
    bool out_of_memory = false;
};

// One frame of the stroke state machine (stroke_active): while the canvas is operated, the
// active tool begins (in the first such frame) and moves to the pointer's pixel; in the first
// frame it is not, the tool in progress finishes. Under "復元防止" the stroke draws its key
// from the system's random source the first time it needs one. Running out of memory in a
// tool is reported, never thrown out of the frame.
GestureReport handle_canvas_gestures(Gesture& gesture, Document& doc, const ToolSettings& settings,
                                     const CanvasGeometry& geometry,
                                     const CanvasInteraction& interaction);

}  // namespace pixveil
