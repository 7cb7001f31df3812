// The canvas gestures; see canvas_gestures.h.
#include "ui/canvas_gestures.h"

#include <new>

#include "ui/tools/tool_table.h"

namespace pixveil {

namespace {

// How the stroke's mosaic is written in this frame; draws the stroke's key when it needs one.
StrokeMosaic stroke_mosaic(Gesture& gesture, const ToolSettings& settings, GestureReport& report) {
    StrokeMosaic mosaic;
    mosaic.block_size = settings.mosaic_size;
    if (!settings.secure_mosaic) return mosaic;
    // The key stays in the gesture, so every frame of a stroke and its finish write with the same
    // one; drawing happens only while none is stored.
    if (!gesture.stroke_key) {
        std::string error;
        gesture.stroke_key = draw_stroke_key(error);
        if (!gesture.stroke_key) {
            report.stroke_key_failure = error;
            // Nothing is stored on failure, so the next call within the stroke tries to draw
            // again.
            mosaic.withheld = true;
            return mosaic;
        }
    }
    // Points into the gesture itself, so the mosaic must not be used after stroke_key is reset.
    mosaic.key = &*gesture.stroke_key;
    return mosaic;
}

}  // namespace

GestureReport handle_canvas_gestures(Gesture& gesture, Document& doc, const ToolSettings& settings,
                                     const CanvasGeometry& geometry,
                                     const CanvasInteraction& interaction) {
    GestureReport report;
    const bool operated = interaction.dragged || interaction.clicked;
    if (operated) {
        const CanvasTool& tool = canvas_tool(settings.tool);
        // Progress belonging to another tool, as when the tool changes in mid-stroke, is replaced
        // here without its finish being called.
        if (tool_in_progress(gesture.progress) != &tool) gesture.progress = tool.begin();
        if (interaction.interact_pointer) {
            try {
                tool.move(gesture.progress, doc, settings, stroke_mosaic(gesture, settings, report),
                          geometry, *interaction.interact_pointer);
            } catch (const std::bad_alloc&) {
                report.out_of_memory = true;
            }
        }
        // Set even when the pointer was unknown or the move ran out of memory, so the first frame
        // without operation still finishes the stroke.
        gesture.stroke_active = true;
        return report;
    }
    if (gesture.stroke_active) {
        const CanvasTool* tool = tool_in_progress(gesture.progress);
        if (!tool) tool = &canvas_tool(settings.tool);
        try {
            tool->finish(gesture.progress, doc, stroke_mosaic(gesture, settings, report));
        } catch (const std::bad_alloc&) {
            report.out_of_memory = true;
        }
        // Reached after a failed finish too; otherwise the following idle frame would try to
        // finish the same stroke again.
        gesture.progress = std::monostate{};
        gesture.stroke_key.reset();  // the next stroke draws a key of its own
        gesture.stroke_active = false;
    }
    return report;
}

}  // namespace pixveil
