// The canvas gestures; see canvas_gestures.h.
#include "ui/canvas_gestures.h"

#include "editing/regions.h"
#include "shell/app_state.h"
#include "shell/platform.h"

namespace pixveil {

namespace {

// The tool's step at image pixel `pixel` in a frame in which the canvas is operated.
void record_tool_step(AppState& state, PixelPos pixel) {
    switch (state.tool) {
        case Tool::Brush:
            apply_brush_dab(state, pixel.x, pixel.y);
            break;
        case Tool::RectSelect:
            if (!state.rect_start) state.rect_start = pixel;
            state.rect_end = pixel;
            break;
        case Tool::FreeSelect:
            // A pointer held still adds nothing; a return to an earlier point is recorded.
            if (state.free_select_points.empty() || state.free_select_points.back() != pixel) {
                state.free_select_points.push_back(pixel);
            }
            break;
    }
}

}  // namespace

void handle_canvas_gestures(AppState& state, Platform& platform, const CanvasGeometry& geometry,
                            const CanvasInteraction& interaction) {
    const bool operated = interaction.dragged || interaction.clicked;
    if (operated) {
        if (interaction.interact_pointer) {
            record_tool_step(state, screen_to_pixel(geometry, *interaction.interact_pointer));
            // The edit shows after the next frame's texture refresh.
            platform.repaint_requested = true;
        }
        state.stroke_active = true;
        return;
    }
    if (state.stroke_active) {
        end_stroke(state);
        state.stroke_active = false;
        // The commit shows after the next frame's texture refresh; without asking for that
        // frame an idle window would keep showing the picture from before the release.
        platform.repaint_requested = true;
    }
}

}  // namespace pixveil
