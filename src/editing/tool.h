// The active editing tool.
#pragma once

#include <cstdint>

namespace pixveil {

enum class Tool : uint8_t {
    Brush = 0,       // "筆": round brush, mosaic applied while dragging
    RectSelect = 1,  // "選択範囲": rectangle committed on release
    FreeSelect = 2,  // "自由選択": free-form outline committed on release
};

}  // namespace pixveil
