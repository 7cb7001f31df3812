// The canvas gestures; see canvas_gestures.h.
#include "ui/canvas_gestures.h"

#include "editing/brush_path.h"
#include "editing/regions.h"
#include "shell/app_state.h"
#include "shell/platform.h"

namespace pixveil {

namespace {

// The tool's step at screen position `pointer` in a frame in which the canvas is operated.
// The brush is centred on the pixel under the pointer; the rectangle and the outline record
// grid points, so that a drag to or beyond the right or bottom edge reaches W or H and the
// region covers the picture's last column or row.
void record_tool_step(AppState& state, const CanvasGeometry& geometry, Vec2f pointer) {
    switch (state.tool) {
        case Tool::Brush: {
            const PixelPos pixel = screen_to_pixel(geometry, pointer);
            // After the stroke's first dab, the path from the previous dab is covered too, so a
            // quick swipe leaves no gaps between the frames' dabs.
            if (state.stroke_active && state.last_brush_point) {
                apply_brush_segment(state, *state.last_brush_point, pixel);
            } else {
                apply_brush_dab(state, pixel.x, pixel.y);
            }
            break;
        }
        case Tool::RectSelect: {
            const PixelPos corner = screen_to_grid_point(geometry, pointer);
            if (!state.rect_start) state.rect_start = corner;
            state.rect_end = corner;
            break;
        }
        case Tool::FreeSelect: {
            const PixelPos point = screen_to_grid_point(geometry, pointer);
            // A pointer held still adds nothing; a return to an earlier point is recorded.
            if (state.free_select_points.empty() || state.free_select_points.back() != point) {
                state.free_select_points.push_back(point);
            }
            break;
        }
    }
}

}  // namespace

void handle_canvas_gestures(AppState& state, Platform& platform, const CanvasGeometry& geometry,
                            const CanvasInteraction& interaction) {
    const bool operated = interaction.dragged || interaction.clicked;
    if (operated) {
        if (interaction.interact_pointer) {
            record_tool_step(state, geometry, *interaction.interact_pointer);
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
