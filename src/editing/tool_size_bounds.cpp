// The ranges of the brush radius and the mosaic block size; see tool_size_bounds.h.
#include "editing/tool_size_bounds.h"

#include <algorithm>

namespace pixveil {

namespace {

// Derives the upper ends of the brush and block ranges from a picture's longer side, dividing in
// 64 bits so that rounding up cannot wrap near the top of uint32_t.
uint32_t divided_rounding_up(uint32_t value, uint32_t divisor) {
    return uint32_t((uint64_t(value) + divisor - 1) / divisor);
}

}  // namespace

ToolSizeBounds tool_size_bounds(uint32_t width, uint32_t height) {
    ToolSizeBounds bounds;
    const uint32_t longer = std::max(width, height);
    if (longer <= kFixedToolSizesUpTo) return bounds;
    bounds.max_brush_size = std::max(bounds.max_brush_size, divided_rounding_up(longer, 16));
    bounds.max_mosaic_size = std::max(bounds.max_mosaic_size, divided_rounding_up(longer, 32));
    return bounds;
}

ToolSizeBounds tool_size_bounds(const Document& doc) {
    if (!doc.source_image) return ToolSizeBounds{};
    return tool_size_bounds(doc.source_image->width, doc.source_image->height);
}

}  // namespace pixveil
