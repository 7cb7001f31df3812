// Turning brush dabs, rectangles and free-form outlines into mosaic pixels of the edit layer.
#pragma once

#include <cstdint>

namespace pixveil {

struct AppState;

// Writes the mosaic of the disc of radius brush_size around pixel (cx, cy) into the edit layer.
void apply_brush_dab(AppState& state, int32_t cx, int32_t cy);

// Finishes the stroke in progress by tool: commits the rectangle or outline, then pushes the
// edit layer onto the history.
void end_stroke(AppState& state);

void commit_rectangle(AppState& state);
void commit_free_form(AppState& state);

}  // namespace pixveil
