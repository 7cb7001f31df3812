// What pixveil-batch masks in one picture: rectangles and closed outlines in image pixels, the
// faces, lines of text and typed words its detectors find, and the mosaic block size.
#pragma once

#include <cstdint>
#include <string>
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
    // Words to find in the picture's text (each occurrence is masked, also inside longer
    // words), as the program's "探す" finds the phrase typed into "隠す語句".
    std::vector<std::string> phrases;
    // Search the text for the personal details the program's "個人情報を検出" finds.
    bool personal = false;
    // The rectangles, outlines and faces with the exact plain mosaic instead of the one
    // protected against guessing (as with "復元防止" unticked); text is protected always.
    bool plain = false;

    bool empty() const {
        return rects.empty() && outlines.empty() && !faces && !text && phrases.empty() && !personal;
    }
};

}  // namespace pixveil::batch
