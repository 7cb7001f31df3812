// The plain mosaic filter: every intermediate picture is built in full, exactly as the steps
// describe it.
#include "editing/mosaic_plain.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "editing/lanczos_resampler.h"

namespace pixveil {

namespace {

// Copy of the sub-rectangle (x, y, w, h) of `image`, clamped to the picture.
RgbaImage copy_sub_image(const RgbaImage& image, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    x = std::min(x, image.width);
    y = std::min(y, image.height);
    w = std::min(w, image.width - x);
    h = std::min(h, image.height - y);
    return crop_image(image, x, y, w, h);
}

}  // namespace

RgbaImage mosaic_region_plain(const RgbaImage& source, int32_t x0_in, int32_t y0_in, int32_t x1_in,
                              int32_t y1_in, int32_t block_size) {
    assert(source.pixels.size() == size_t(source.width) * source.height * 4 &&
           "the pixel vector must hold width x height RGBA pixels");
    // 64-bit arithmetic throughout, so no block size or coordinate can overflow.
    const int64_t width = source.width;
    const int64_t height = source.height;
    const int64_t x0 = std::clamp<int64_t>(x0_in, 0, width);
    const int64_t y0 = std::clamp<int64_t>(y0_in, 0, height);
    const int64_t x1 = std::clamp<int64_t>(x1_in, 0, width);
    const int64_t y1 = std::clamp<int64_t>(y1_in, 0, height);
    if (x1 <= x0 || y1 <= y0) return {};
    const int64_t s = std::max<int64_t>(block_size, 1);

    // The block box: the area widened to the image-wide grid, cut at the right and bottom edges.
    int64_t bx0 = x0 - x0 % s;
    if (bx0 <= 0) bx0 = 0;
    int64_t by0 = y0 - y0 % s;
    if (by0 <= 0) by0 = 0;
    int64_t bx1 = ((x1 + s - 1) / s) * s;
    if (bx1 >= width) bx1 = width;
    int64_t by1 = ((y1 + s - 1) / s) * s;
    if (by1 >= height) by1 = height;
    const auto bw = uint32_t(bx1 - bx0);
    const auto bh = uint32_t(by1 - by0);

    const RgbaImage crop = copy_sub_image(source, uint32_t(bx0), uint32_t(by0), bw, bh);
    uint32_t nw = bw / uint32_t(s);
    if (nw == 0) nw = 1;
    uint32_t nh = bh / uint32_t(s);
    if (nh == 0) nh = 1;
    const RgbaImage reduced = resample_image(crop, nw, nh, ResampleFilter::Lanczos3);
    const RgbaImage enlarged = resample_image(reduced, bw, bh, ResampleFilter::Nearest);
    return copy_sub_image(enlarged, uint32_t(x0 - bx0), uint32_t(y0 - by0), uint32_t(x1 - x0),
                          uint32_t(y1 - y0));
}

}  // namespace pixveil
