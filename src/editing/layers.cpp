// Composition of the source picture and the edit layer.
#include "editing/layers.h"

#include <algorithm>
#include <cstring>

namespace pixveil {

RgbaImage compose_layers(const RgbaImage& source, const RgbaImage* layer) {
    RgbaImage out = source;
    if (!layer) return out;
    const uint32_t w = std::min(source.width, layer->width);
    const uint32_t h = std::min(source.height, layer->height);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* from = layer->pixels.data() + layer->offset(0, y);
        uint8_t* to = out.pixels.data() + out.offset(0, y);
        for (uint32_t x = 0; x < w; ++x) {
            if (from[x * 4 + 3] != 0) std::memcpy(to + x * 4, from + x * 4, 4);
        }
    }
    return out;
}

}  // namespace pixveil
