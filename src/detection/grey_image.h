// An 8-bit luminance copy of a picture at another scale, the input of the detectors.
#pragma once

#include <cstdint>
#include <vector>

#include "editing/rgba_image.h"

namespace pixveil {

struct GreyImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height bytes, rows from the top
};

// The picture's luminance (Rec. 601 weights) resampled so that its longer side is
// target_longer_side pixels: an area average when shrinking, bilinear when enlarging.
// Transparent pixels read as white, the way the picture is shown on a light background.
// Throws std::bad_alloc when the copy cannot be allocated.
GreyImage make_grey_copy(const RgbaImage& image, uint32_t target_longer_side);

// The factor from picture pixels to the copy's pixels (copy = picture * factor).
double grey_copy_scale(const RgbaImage& image, uint32_t target_longer_side);

}  // namespace pixveil
