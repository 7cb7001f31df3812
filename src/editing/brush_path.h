// The path of a brush stroke between two frames. The pointer is sampled once per frame, so a
// quick swipe gives dabs far apart; the path between them is covered as well, so that the
// stroke leaves no unmasked gap.
#pragma once

#include <cstdint>
#include <optional>

#include "editing/document.h"
#include "editing/pixel_geometry.h"
#include "editing/secure_mosaic.h"

namespace pixveil {

// One closed run [x0, x1] of pixels in a row; empty when x1 < x0.
struct PixelRun {
    int64_t x0 = 0;
    int64_t x1 = -1;
    bool empty() const { return x1 < x0; }
    bool operator==(const PixelRun&) const = default;
};

// The pixels (x, y) of row y within distance r of the segment from `from` to `to`, ends and
// boundary included, in exact integer arithmetic: the row of the capsule around the segment.
// Positions and r must lie within 2^30 in magnitude (pictures are far smaller).
PixelRun capsule_row(PixelPos from, PixelPos to, int64_t r, int64_t y);

// The stroke's step from its previous dab at `from` to pixel `to`: writes the mosaic into every
// pixel of the picture within `radius` of the segment between them that neither end's disc
// holds, then stamps the dab at `to` (apply_brush_dab), with the block size and key given. The
// pixels of from's disc keep what its dab wrote, so a stroke whose dabs lie a pixel apart or on one
// spot gives exactly what its dabs alone give. The mosaic lies on the image-wide block grid like
// the dabs'; it is computed in block-aligned cells along the path, so the cost follows the covered
// area rather than the segment's bounding box.
void apply_brush_segment(Document& doc, PixelPos from, PixelPos to, uint32_t radius,
                         uint32_t block_size, const StrokeKey* key = nullptr);

}  // namespace pixveil
