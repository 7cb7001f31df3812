// The active editing tool and the settings every tool reads.
#pragma once

#include <algorithm>
#include <cstdint>

#include "editing/tool_size_bounds.h"

namespace pixveil {

enum class Tool : uint8_t {
    Brush = 0,       // "筆": round brush, mosaic applied while dragging
    RectSelect = 1,  // "選択範囲": rectangle committed on release
    FreeSelect = 2,  // "自由選択": free-form outline committed on release
};

// Set in the side panel; read by the gestures and previews.
struct ToolSettings {
    Tool tool = Tool::Brush;
    // Ranges from tool_size_bounds: 10..100 and 4..60, larger for pictures over 1920 pixels.
    uint32_t brush_size = 30;   // brush radius in image pixels
    uint32_t mosaic_size = 12;  // mosaic block edge in image pixels
    // "復元防止": strokes write blocks drawn at random from the colours of the marked place,
    // which defeat guessing the hidden text; on from the start, since a plain mosaic of a short
    // number or word can be undone. Unticked, the exact plain mosaic.
    bool secure_mosaic = true;
};

// Clamps brush_size and mosaic_size into `bounds` (after opening a smaller picture, a size
// chosen for a larger one comes down to the new upper end).
inline void clamp_tool_sizes(ToolSettings& settings, const ToolSizeBounds& bounds) {
    settings.brush_size =
        std::clamp(settings.brush_size, bounds.min_brush_size, bounds.max_brush_size);
    settings.mosaic_size =
        std::clamp(settings.mosaic_size, bounds.min_mosaic_size, bounds.max_mosaic_size);
}

}  // namespace pixveil
