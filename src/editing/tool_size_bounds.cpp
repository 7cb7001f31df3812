// The ranges of the brush radius and the mosaic block size; see tool_size_bounds.h.
#include "editing/tool_size_bounds.h"

#include <algorithm>

#include "shell/app_state.h"

namespace pixveil {

namespace {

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

ToolSizeBounds tool_size_bounds(const AppState& state) {
    if (!state.source_image) return ToolSizeBounds{};
    return tool_size_bounds(state.source_image->width, state.source_image->height);
}

void clamp_tool_sizes(AppState& state) {
    const ToolSizeBounds bounds = tool_size_bounds(state);
    state.brush_size = std::clamp(state.brush_size, bounds.min_brush_size, bounds.max_brush_size);
    state.mosaic_size =
        std::clamp(state.mosaic_size, bounds.min_mosaic_size, bounds.max_mosaic_size);
}

}  // namespace pixveil
