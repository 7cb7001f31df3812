// One undo snapshot of the edit layer.
#pragma once

#include <cstdint>
#include <vector>

namespace pixveil {

struct HistoryEntry {
    std::vector<uint8_t> pixels;  // width * height * 4 bytes, the layer's own layout
    uint32_t width = 0;
    uint32_t height = 0;
};

}  // namespace pixveil
