// The mosaic filter: a Lanczos reduction of an area to coarse blocks, enlarged back with
// nearest-neighbour sampling.
#pragma once

#include <cstdint>

#include "editing/rgba_image.h"

namespace pixveil {

// The mosaic of the area [x0, x1) x [y0, y1) of `source` (clamped into the picture), as a new
// picture of the area's size. `block_size` is the block edge in pixels.
RgbaImage mosaic_region(const RgbaImage& source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t block_size);

}  // namespace pixveil
