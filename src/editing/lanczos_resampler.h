// Resampling of an RGBA picture to a new size with a Lanczos-3 or a nearest-neighbour filter,
// in single precision: a vertical pass into unrounded floats, then a horizontal pass that
// rounds to 8 bits. This is the plain, direct form of the arithmetic; the mosaic filter's
// fast path must produce the same bytes.
#pragma once

#include <cstdint>

#include "editing/rgba_image.h"

namespace pixveil {

enum class ResampleFilter : uint8_t {
    Lanczos3,  // sinc(x) * sinc(x / 3) for |x| < 3, reach widened by the reduction ratio
    Nearest,   // one source sample per target sample, copied exactly
};

// The Lanczos kernel of radius 3 in single precision: sinc(x) * sinc(x / 3) for |x| < 3,
// otherwise 0, with sinc(t) = sin(pi t) / (pi t) and sinc(0) = 1.
float lanczos3_kernel(float x);

// Rounds a filtered channel value to 8 bits: below 0 gives 0, above 255 gives 255, anything
// else is rounded to the nearest integer with halves away from zero. NaN, which the filter
// never produces, gives 0.
uint8_t round_channel_to_u8(float value);

// `image` resampled to new_width x new_height. The same size returns an exact copy. When either
// size is 0 there are no samples to filter and the result is a blank picture of the new size.
RgbaImage resample_image(const RgbaImage& image, uint32_t new_width, uint32_t new_height,
                         ResampleFilter filter);

}  // namespace pixveil
