// The ranges of the brush radius and the mosaic block size. They are fixed for pictures up to
// 1920 pixels on the longer side; beyond that the upper ends grow with the picture, so that the
// largest block and the largest brush still hide a face on a large camera photo.
#pragma once

#include <cstdint>

#include "editing/document.h"

namespace pixveil {

// Inclusive ranges, in picture pixels.
struct ToolSizeBounds {
    uint32_t min_brush_size = 10;
    uint32_t max_brush_size = 100;
    uint32_t min_mosaic_size = 4;
    uint32_t max_mosaic_size = 60;
    bool operator==(const ToolSizeBounds&) const = default;
};

// Up to the longer side where the fixed ranges hold.
inline constexpr uint32_t kFixedToolSizesUpTo = 1920;

// The ranges for a width x height picture (0 x 0 without a picture): the fixed ones up to
// 1920 pixels on the longer side, else with the largest block at least 1/32 and the largest
// brush radius at least 1/16 of the longer side, rounded up.
ToolSizeBounds tool_size_bounds(uint32_t width, uint32_t height);

// The ranges for the document's picture, or the fixed ones without a picture.
ToolSizeBounds tool_size_bounds(const Document& doc);

}  // namespace pixveil
