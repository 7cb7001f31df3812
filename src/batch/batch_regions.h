// What pixveil-batch masks in one picture: rectangles and closed outlines in image pixels, the
// faces and lines of text its detectors find, and the mosaic block size.
#pragma once

#include <cstdint>
#include <vector>

#include "editing/pixel_geometry.h"

namespace pixveil::batch {

// The block sizes the program's slider offers; the batch tool takes the same range, so every
// result it writes is one the program can make too.
inline constexpr uint32_t kMinBlockSize = 4;
inline constexpr uint32_t kMaxBlockSize = 60;
inline constexpr uint32_t kDefaultBlockSize = 12;

struct BatchRegions {
    // Half-open [x0, x1) x [y0, y1), as the rectangle tool marks them; corners may lie outside
    // the picture, which clips them.
    std::vector<PixelRect> rects;
    // Outlines of at least three points, closed from the last point back to the first.
    std::vector<std::vector<PixelPos>> outlines;
    uint32_t block_size = kDefaultBlockSize;
    // Search the picture for faces, for lines of text, and mask what is found as the program's
    // "すべて適用" masks those suggestions.
    bool faces = false;
    bool text = false;
    // The rectangles, outlines and faces with the exact plain mosaic instead of the one
    // protected against guessing (as with "復元防止" unticked); text is protected always.
    bool plain = false;

    bool empty() const { return rects.empty() && outlines.empty() && !faces && !text; }
};

}  // namespace pixveil::batch
