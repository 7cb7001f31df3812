// The mosaic filter: a Lanczos reduction of an area to coarse blocks, enlarged back with
// nearest-neighbour sampling.
#pragma once

#include <cstddef>
#include <cstdint>

#include "editing/rgba_image.h"

namespace pixveil {

struct MosaicOptions {
    // Upper bound on the threads one call may use; 0 means one per core that the process may
    // use (usable_cores). The result never depends on any of these options.
    unsigned max_threads = 0;
    // Fewest pixels of work that justify one more thread; 0 means the built-in figures, which
    // keep boxes of up to about a megapixel on the calling thread. Tests set 1 to split even
    // small boxes over threads.
    size_t min_pixels_per_thread = 0;
    // Widest vector registers the filter may use, in bits; 0 means the widest the processor
    // has, 128 the baseline every x86-64 processor has (SSE2). Lets tests and benchmarks cover
    // the paths of processors with narrower vectors.
    unsigned max_vector_bits = 0;
};

// The mosaic of the area [x0, x1) x [y0, y1) of `source`, as a new picture of the area's size:
// result pixel (i, j) is the mosaic value of source pixel (x0 + i, y0 + j). Blocks lie on the
// image-wide grid of `block_size` pixels; each block is the Lanczos-3 reduction of the area's
// block box, enlarged back with nearest-neighbour sampling. All four channels are filtered.
//
// The area is first clamped into the picture; an area that is then empty gives an empty (0 x 0)
// picture. A block size below 1 is treated as 1, which returns the area unchanged.
RgbaImage mosaic_region(const RgbaImage& source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t block_size);
RgbaImage mosaic_region(const RgbaImage& source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t block_size, MosaicOptions options);

}  // namespace pixveil
