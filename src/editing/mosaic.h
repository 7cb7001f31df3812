// The mosaic filter: a Lanczos reduction of an area to coarse blocks, enlarged back with
// nearest-neighbour sampling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// The same mosaic reduced to its blocks, to be written part by part straight where it goes
// (the tiles of the edit layer, on several threads), so that a large area never needs a
// picture of its own size. Holds `source` by reference: it must outlive this.
class MosaicBlocks {
  public:
    // The clamped area's size; 0 x 0 when it is empty.
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Whether the mosaic is the area unchanged (a block size of 1 or below).
    bool copies() const { return copies_; }

    // Pixels [i0, i1) x [j0, j1) of the result mosaic_region gives for the same area, written
    // to `out` with rows `stride` bytes apart. Several threads may call it at once.
    void write(uint32_t i0, uint32_t j0, uint32_t i1, uint32_t j1, uint8_t* out,
               size_t stride) const;

  private:
    template <class Prelude>
    friend void reduce_area(const RgbaImage&, int32_t, int32_t, int32_t, int32_t, int32_t,
                            MosaicOptions, MosaicBlocks&, const Prelude&);

    uint32_t width_ = 0, height_ = 0;
    bool copies_ = false;
    const RgbaImage* source_ = nullptr;
    uint32_t x0_ = 0, y0_ = 0;  // the area's corner in the source
    std::vector<uint8_t> reduced_;
    size_t reduced_stride_ = 0;
    std::vector<uint32_t> row_of_, column_of_;  // reduced row and column of each result one
};

// The mosaic of the area as mosaic_region makes it, as blocks.
MosaicBlocks mosaic_blocks(const RgbaImage& source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           int32_t block_size, MosaicOptions options = {});

}  // namespace pixveil
