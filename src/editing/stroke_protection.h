// Applies the "復元防止" option to the mosaic a stroke is about to write: with the option on,
// the stroke's blocks get the random offsets of secure_mosaic.h under the stroke's own key.
#pragma once

#include "editing/pixel_geometry.h"
#include "editing/rgba_image.h"
#include "editing/secure_mosaic.h"

namespace pixveil {

struct AppState;

// The protection the strokes of the tools get: as the check box says.
MosaicProtection tool_stroke_protection(const AppState& state);

// Gives `mosaic`, the filter's result over `area` of the source picture, the protection asked
// for. The first protected mosaic of a stroke draws the stroke's key; end_stroke forgets it.
// False when the mosaic must not be written: the system gave no random bytes for the key (the
// status line says so), and a plain mosaic in its place could be undone by guessing.
bool protect_stroke_mosaic(AppState& state, RgbaImage& mosaic, const PixelRect& area,
                           MosaicProtection protection);

}  // namespace pixveil
