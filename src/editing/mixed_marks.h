// Where plain and protected marks meet. A block of the plain mosaic shows a weighted mean of the
// source around it: the Lanczos reduction reads about three blocks to either side of the block
// inside the filter's box. A plain block near a protected mark would therefore show a mean of
// the very pixels the protection hides, and a guesser would find the hidden text through it. So
// a plain block that reads any pixel of a protected mark takes protected colours too, whichever
// of the two marks came first:
//   - a plain write finds the blocks of its mosaic that lie within reach of a protected mark's
//     pixel (blocks_near_protected) and writes those as protected;
//   - a protected write first gives protected colours to every plain pixel of the layer whose
//     block could have read its area (cover_plain_near), using the block size the tile
//     remembers for its plain pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "editing/edit_layer.h"
#include "editing/pixel_geometry.h"

namespace pixveil {

// The widest block, in pixels along either axis, of the plain mosaic of `area` (inside a
// picture of picture_width x picture_height) at `block_size`: blocks of a box cut at the
// picture's right or bottom edge are stretched.
uint32_t plain_block_scale(uint32_t picture_width, uint32_t picture_height, const PixelRect& area,
                           int32_t block_size);

// How far from one of its pixels a plain block whose scale is `scale` can read the source.
int64_t plain_reach(uint32_t scale);

// For the plain mosaic of `area` at `block_size`: one byte per pixel of the area (rows of the
// area's width), 1 where the pixel's block lies within reach of a pixel of a protected mark in
// `layer`, else 0. Empty when no block does.
std::vector<uint8_t> blocks_near_protected(const EditLayer& layer, const PixelRect& area,
                                           int32_t block_size);

// The tiles of `layer` that hold a plain pixel whose block could have read a pixel of `area`:
// those that cover_plain_near changes.
std::vector<size_t> tiles_with_plain_near(const EditLayer& layer, const PixelRect& area);

// Gives every plain pixel of `layer` whose block could have read a pixel of `area` the colour
// `colour(x, y, pixel)` makes of it, marked `mark` (a protected cover); returns the part of the
// layer it changed. The tiles must be writable already (make_tiles_writable over
// tiles_with_plain_near): only the list of them is allocated, before anything changes.
PixelRect cover_plain_near(EditLayer& layer, const PixelRect& area, uint8_t mark,
                           const std::function<void(uint32_t, uint32_t, uint8_t*)>& colour);

}  // namespace pixveil
