// Shrinking a picture by a whole factor, for showing it small: each pixel of the result is the
// mean of a factor x factor block of the picture (at the right and bottom edges, of the part of
// the block inside it), its colours weighted by their alpha so that a transparent pixel lends
// the block none of its colour (a wholly transparent block comes out as transparent black).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixveil {

// The largest factor reduce_rows takes: its sums of a block fit 32 bits.
inline constexpr uint32_t kMaxReduction = 16;

// How many pixels `length` pixels become when reduced by `factor` (the last one may stand for
// fewer than `factor`).
constexpr uint32_t reduced_length(uint32_t length, uint32_t factor) {
    return (length + factor - 1) / factor;
}

// Reduces `rows` rows of `width` straight RGBA pixels at `from` (rows `from_stride` bytes apart)
// by `factor` (1 .. kMaxReduction) into reduced_length(rows, factor) rows of
// reduced_length(width, factor) pixels at `to` (rows `to_stride` bytes apart). Every block but
// those of the last row and column has factor x factor pixels.
void reduce_rows(const uint8_t* from, size_t from_stride, uint32_t width, uint32_t rows,
                 uint32_t factor, uint8_t* to, size_t to_stride);

}  // namespace pixveil
