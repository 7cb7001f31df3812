// Turning brush dabs, rectangles and free-form outlines into mosaic pixels of the edit layer.
#pragma once

#include <cstdint>
#include <optional>

#include "editing/pixel_geometry.h"
#include "editing/rgba_image.h"

namespace pixveil {

struct AppState;

// Writes the mosaic of the disc of radius brush_size around pixel (cx, cy) into the edit layer.
void apply_brush_dab(AppState& state, int32_t cx, int32_t cy);

// Finishes the stroke in progress by tool: commits the rectangle or outline, then pushes the
// edit layer onto the history.
void end_stroke(AppState& state);

// The mosaic of box (inside the picture) of the source at the current block size, with the
// stroke's protection against guessing when it is on; none when the filter or the protection
// could not give it. Every tool writes through this, so no stroke bypasses the protection.
std::optional<RgbaImage> stroke_mosaic(AppState& state, const PixelRect& box);

void commit_rectangle(AppState& state);
void commit_free_form(AppState& state);

}  // namespace pixveil
