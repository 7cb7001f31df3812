// Composition of the source picture and the edit layer.
#include "editing/layers.h"

#include <algorithm>
#include <cstring>

namespace pixveil {

namespace {

// Composes `width` pixels of one row: `out` starts as the source row, and every layer pixel
// with a non-zero alpha byte replaces the pixel under it with all four of its bytes.
void compose_row(const uint8_t* source, const uint8_t* layer, uint32_t layer_width, uint32_t width,
                 uint8_t* out) {
    std::memcpy(out, source, size_t(width) * 4);
    if (!layer) return;
    const uint32_t n = std::min(width, layer_width);
    for (uint32_t x = 0; x < n; ++x) {
        if (layer[x * 4 + 3] != 0) std::memcpy(out + x * 4, layer + x * 4, 4);
    }
}

}  // namespace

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

RgbaImage compose_layers_area(const RgbaImage& source, const RgbaImage* layer,
                              const PixelRect& area) {
    const PixelRect a =
        intersected(area, PixelRect{0, 0, int32_t(source.width), int32_t(source.height)});
    RgbaImage out = make_blank_image(uint32_t(a.width()), uint32_t(a.height()));
    for (uint32_t j = 0; j < out.height; ++j) {
        const uint32_t x = uint32_t(a.x0);
        const uint32_t y = uint32_t(a.y0) + j;
        // The layer row takes part only where the layer covers the position.
        const bool in_layer = layer && y < layer->height && x < layer->width;
        compose_row(&source.pixels[source.offset(x, y)],
                    in_layer ? &layer->pixels[layer->offset(x, y)] : nullptr,
                    in_layer ? layer->width - x : 0, out.width, &out.pixels[out.offset(0, j)]);
    }
    return out;
}

}  // namespace pixveil
