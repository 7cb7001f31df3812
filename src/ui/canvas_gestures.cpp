// The canvas gestures; see canvas_gestures.h.
#include "ui/canvas_gestures.h"

#include "ui/tools/tool_table.h"

namespace pixveil {

void handle_canvas_gestures(Gesture& gesture, Document& doc, const ToolSettings& settings,
                            const CanvasGeometry& geometry, const CanvasInteraction& interaction) {
    const bool operated = interaction.dragged || interaction.clicked;
    if (operated) {
        const CanvasTool& tool = canvas_tool(settings.tool);
        if (tool_in_progress(gesture.progress) != &tool) gesture.progress = tool.begin();
        if (interaction.interact_pointer) {
            tool.move(gesture.progress, doc, settings,
                      screen_to_pixel(geometry, *interaction.interact_pointer));
        }
        gesture.stroke_active = true;
        return;
    }
    if (gesture.stroke_active) {
        if (const CanvasTool* tool = tool_in_progress(gesture.progress)) {
            tool->finish(gesture.progress, doc, settings);
        } else {
            canvas_tool(settings.tool).finish(gesture.progress, doc, settings);
        }
        gesture.progress = std::monostate{};
        gesture.stroke_active = false;
    }
}

}  // namespace pixveil
