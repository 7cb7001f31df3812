// The active editing tool and the settings every tool reads.
#pragma once

#include <cstdint>

namespace pixveil {

enum class Tool : uint8_t {
    Brush = 0,       // "筆": round brush, mosaic applied while dragging
    RectSelect = 1,  // "選択範囲": rectangle committed on release
    FreeSelect = 2,  // "自由選択": free-form outline committed on release
};

// Set in the side panel; read by the gestures and previews.
struct ToolSettings {
    Tool tool = Tool::Brush;
    uint32_t brush_size = 30;   // brush radius in image pixels, 10..100
    uint32_t mosaic_size = 12;  // mosaic block edge in image pixels, 4..60
    // "復元防止": strokes write blocks with random offsets that defeat guessing the hidden text.
    bool secure_mosaic = false;
};

}  // namespace pixveil
