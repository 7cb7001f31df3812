// Composition of the source picture and the edit layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "editing/edit_layer.h"
#include "editing/pixel_geometry.h"
#include "editing/rgba_image.h"

namespace pixveil {

// A copy of `source` in which every pixel whose `layer` alpha is not 0 takes the layer's four
// bytes exactly (nothing is blended). A null layer leaves the copy as it is. Only the area both
// pictures cover is taken from the layer.
RgbaImage compose_layers(const RgbaImage& source, const RgbaImage* layer);

// The same composition with the tiled edit layer, which must have the source's size: exactly
// the bytes compose_layers gives for the layer's to_image(), except that a pixel a mark wrote
// replaces the source even where its alpha is 0 (see the marks in edit_layer.h).
RgbaImage compose_layers(const RgbaImage& source, const EditLayer& layer);

// The same composition for `area` of the picture only (clipped to the source), returned as a
// picture of the clipped area's size: its pixel (i, j) is the composed pixel (x0 + i, y0 + j).
RgbaImage compose_layers_area(const RgbaImage& source, const EditLayer& layer,
                              const PixelRect& area);

// Composes `area`, which must lie inside the source (and the layer, of the source's size),
// into `out`: row j of the area goes to out + j * out_stride. Where the layer has no tile the
// source rows are copied as they are. The one composition all others use.
void compose_area_into(const RgbaImage& source, const EditLayer& layer, const PixelRect& area,
                       uint8_t* out, size_t out_stride);

}  // namespace pixveil
