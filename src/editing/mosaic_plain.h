// The mosaic filter written as the direct sequence of its steps: crop the block box, reduce it
// with the Lanczos resampler, enlarge it back with nearest-neighbour sampling, cut out the
// area. Slow and obvious on purpose; `mosaic_region` must return the same bytes.
#pragma once

#include <cstdint>

#include "editing/rgba_image.h"

namespace pixveil {

// Same contract as `mosaic_region`.
RgbaImage mosaic_region_plain(const RgbaImage& source, int32_t x0, int32_t y0, int32_t x1,
                              int32_t y1, int32_t block_size);

}  // namespace pixveil
