// Composition of the source picture and the edit layer.
#include "editing/layers.h"

#include <algorithm>
#include <cstring>

namespace pixveil {

namespace {

// Lays `n` layer pixels over `out`: each whose alpha byte is not 0 replaces the pixel under it
// with all four of its bytes. Runs of four transparent pixels, the common case, are skipped
// with one test of their alpha bytes.
void overlay_row(const uint8_t* layer, uint32_t n, uint8_t* out) {
    static_assert(sizeof(uint64_t) == 8);
    const uint8_t alpha_bytes[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    uint64_t alpha_mask;
    std::memcpy(&alpha_mask, alpha_bytes, 8);
    uint32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        uint64_t first, second;
        std::memcpy(&first, layer + x * 4, 8);
        std::memcpy(&second, layer + x * 4 + 8, 8);
        if (((first | second) & alpha_mask) == 0) continue;
        for (uint32_t k = x; k < x + 4; ++k) {
            if (layer[k * 4 + 3] != 0) std::memcpy(out + k * 4, layer + k * 4, 4);
        }
    }
    for (; x < n; ++x) {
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
        overlay_row(layer->pixels.data() + layer->offset(0, y), w,
                    out.pixels.data() + out.offset(0, y));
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
        uint8_t* row = &out.pixels[out.offset(0, j)];
        std::memcpy(row, &source.pixels[source.offset(x, y)], size_t(out.width) * 4);
        // The layer takes part only where it covers the position.
        if (layer && y < layer->height && x < layer->width) {
            overlay_row(&layer->pixels[layer->offset(x, y)], std::min(out.width, layer->width - x),
                        row);
        }
    }
    return out;
}

}  // namespace pixveil
