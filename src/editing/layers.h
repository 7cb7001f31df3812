// Composition of the source picture and the edit layer.
#pragma once

#include "editing/pixel_geometry.h"
#include "editing/rgba_image.h"

namespace pixveil {

// A copy of `source` in which every pixel whose `layer` alpha is not 0 takes the layer's four
// bytes exactly (nothing is blended). A null layer leaves the copy as it is. Only the area both
// pictures cover is taken from the layer.
RgbaImage compose_layers(const RgbaImage& source, const RgbaImage* layer);

// The same composition for `area` of the picture only (clipped to the source), returned as a
// picture of the clipped area's size: its pixel (i, j) is the composed pixel (x0 + i, y0 + j).
RgbaImage compose_layers_area(const RgbaImage& source, const RgbaImage* layer,
                              const PixelRect& area);

}  // namespace pixveil
