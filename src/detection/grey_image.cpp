// Luminance copies for the detectors: an area average when shrinking (so a 24-megapixel photo
// costs one pass over its bytes), bilinear when enlarging small pictures for the face finder.
#include "detection/grey_image.h"

#include <algorithm>
#include <cmath>

#include "editing/task_pool.h"
#include "editing/usable_cores.h"

namespace pixveil {

namespace {

// Rec. 601 luminance of a straight-alpha pixel over white, in 1/256 steps.
inline uint32_t luminance_over_white(const uint8_t* p) {
    // The weights add up to 256, so the shift brings white back to exactly 255 and the result fits
    // in a byte.
    const uint32_t y = (77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8;
    const uint32_t a = p[3];
    // Blends with white by alpha; the 127 rounds to nearest. Alpha 255 gives y unchanged, alpha 0
    // gives 255 whatever the colour.
    return (y * a + 255u * (255u - a) + 127u) / 255u;
}

// Runs body(first_row, end_row) over [0, rows) split into bands on the usable cores.
template <typename Body>
void for_row_bands(uint32_t rows, const Body& body) {
    // A band has at least 16 rows, unless the copy itself has fewer: 100 rows use at most 6
    // threads. The inner max keeps the upper limit of the clamp from falling below 1.
    const uint32_t threads = std::clamp<uint32_t>(usable_cores(), 1u, std::max(1u, rows / 16));
    // One task per band. Each band ends where the next begins, so bodies that write only their own
    // rows need no lock: 100 rows in 6 bands start with 0 to 16 and end with 83 to 100. The
    // products are 64-bit so that they cannot overflow.
    run_tasks(threads, threads, [&](size_t t, unsigned) {
        body(uint32_t(uint64_t(rows) * t / threads), uint32_t(uint64_t(rows) * (t + 1) / threads));
    });
}

}  // namespace

double grey_copy_scale(const RgbaImage& image, uint32_t target_longer_side) {
    const uint32_t longer = std::max(image.width, image.height);
    return longer == 0 ? 1.0 : double(target_longer_side) / double(longer);
}

GreyImage make_grey_copy(const RgbaImage& image, uint32_t target_longer_side) {
    GreyImage out;
    if (image.width == 0 || image.height == 0) return out;
    const double scale = grey_copy_scale(image, target_longer_side);
    // A very thin picture keeps at least one pixel across: 10000 x 1 at scale 0.32 rounds to
    // height 0, raised to 1.
    out.width = std::max<uint32_t>(1, uint32_t(std::lround(image.width * scale)));
    out.height = std::max<uint32_t>(1, uint32_t(std::lround(image.height * scale)));
    out.pixels.resize(size_t(out.width) * out.height);

    // An unchanged size also comes here, each average then covering one pixel. Neither side being
    // larger than the source means every copy pixel has at least one source pixel, so count below
    // is never zero.
    if (out.width <= image.width && out.height <= image.height) {
        // Each copy pixel averages the source pixels whose index maps into it.
        std::vector<uint32_t> column_start(out.width + 1);
        // The extra last entry is the end of the last column. From 10 to 4 pixels the starts are
        // 0, 2, 5, 7, 10: every source column is used once.
        for (uint32_t x = 0; x <= out.width; ++x)
            column_start[x] = uint32_t(uint64_t(x) * image.width / out.width);
        for_row_bands(out.height, [&](uint32_t first, uint32_t end) {
            // Each band has its own sums, as bands may run at the same time.
            std::vector<uint32_t> sums(out.width);
            for (uint32_t y = first; y < end; ++y) {
                const uint32_t sy0 = uint32_t(uint64_t(y) * image.height / out.height);
                const uint32_t sy1 = uint32_t(uint64_t(y + 1) * image.height / out.height);
                std::fill(sums.begin(), sums.end(), 0u);
                for (uint32_t sy = sy0; sy < sy1; ++sy) {
                    const uint8_t* row = image.pixels.data() + image.offset(0, sy);
                    for (uint32_t x = 0; x < out.width; ++x) {
                        uint32_t sum = 0;
                        for (uint32_t sx = column_start[x]; sx < column_start[x + 1]; ++sx)
                            sum += luminance_over_white(row + size_t(sx) * 4);
                        sums[x] += sum;
                    }
                }
                uint8_t* dst = out.pixels.data() + size_t(y) * out.width;
                for (uint32_t x = 0; x < out.width; ++x) {
                    const uint32_t count = (sy1 - sy0) * (column_start[x + 1] - column_start[x]);
                    // Adding half the count rounds to nearest.
                    dst[x] = uint8_t((sums[x] + count / 2) / count);
                }
            }
        });
        return out;
    }

    // Enlarging: bilinear between the centres of the source pixels.
    const double inv_x = double(image.width) / out.width;
    const double inv_y = double(image.height) / out.height;
    for_row_bands(out.height, [&](uint32_t first, uint32_t end) {
        for (uint32_t y = first; y < end; ++y) {
            // Pixel centres lie at half steps. Enlarging 2 rows to 4 gives -0.25, 0.25, 0.75 and
            // 1.25, and the clamp turns the outer two into 0 and 1, inside the picture.
            const double fy = std::clamp((y + 0.5) * inv_y - 0.5, 0.0, double(image.height - 1));
            const uint32_t y0 = uint32_t(fy);
            // On the last row both neighbours are the same row.
            const uint32_t y1 = std::min(y0 + 1, image.height - 1);
            const double wy = fy - y0;
            uint8_t* dst = out.pixels.data() + size_t(y) * out.width;
            for (uint32_t x = 0; x < out.width; ++x) {
                const double fx = std::clamp((x + 0.5) * inv_x - 0.5, 0.0, double(image.width - 1));
                const uint32_t x0 = uint32_t(fx);
                const uint32_t x1 = std::min(x0 + 1, image.width - 1);
                const double wx = fx - x0;
                const double top =
                    luminance_over_white(&image.pixels[image.offset(x0, y0)]) * (1 - wx) +
                    luminance_over_white(&image.pixels[image.offset(x1, y0)]) * wx;
                const double bottom =
                    luminance_over_white(&image.pixels[image.offset(x0, y1)]) * (1 - wx) +
                    luminance_over_white(&image.pixels[image.offset(x1, y1)]) * wx;
                dst[x] = uint8_t(std::lround(top * (1 - wy) + bottom * wy));
            }
        }
    });
    return out;
}

}  // namespace pixveil
