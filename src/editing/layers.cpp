// Composition of the source picture and the edit layer.
#include "editing/layers.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "editing/picture_memory.h"

namespace pixveil {

namespace {

// Lays `n` layer pixels over `out`: each whose alpha byte is not 0, or that a mark wrote (its
// PixelMark in `marks`, if given, is not kUnwritten), replaces the pixel under it with all four
// of its bytes. A written pixel whose mosaic came out fully transparent (a block of a
// transparent picture with a speck of ink, whose mean alpha rounds to 0) thus hides the speck
// instead of letting the source show through. Runs of four untouched pixels, the common case,
// are skipped with one test of their alpha bytes and marks.
void overlay_row(const uint8_t* layer, const uint8_t* marks, uint32_t n, uint8_t* out) {
    static_assert(sizeof(uint64_t) == 8);
    const uint8_t alpha_bytes[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    uint64_t alpha_mask;
    std::memcpy(&alpha_mask, alpha_bytes, 8);
    const auto shown = [&](uint32_t k) {
        return layer[k * 4 + 3] != 0 || (marks && marks[k] != kUnwritten);
    };
    uint32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        uint64_t first, second;
        std::memcpy(&first, layer + x * 4, 8);
        std::memcpy(&second, layer + x * 4 + 8, 8);
        uint32_t written = 0;
        if (marks) std::memcpy(&written, marks + x, 4);
        if (((first | second) & alpha_mask) == 0 && written == 0) continue;
        for (uint32_t k = x; k < x + 4; ++k) {
            if (shown(k)) std::memcpy(out + k * 4, layer + k * 4, 4);
        }
    }
    for (; x < n; ++x) {
        if (shown(x)) std::memcpy(out + x * 4, layer + x * 4, 4);
    }
}

}  // namespace

RgbaImage compose_layers(const RgbaImage& source, const RgbaImage* layer) {
    RgbaImage out = source;
    if (!layer) return out;
    const uint32_t w = std::min(source.width, layer->width);
    const uint32_t h = std::min(source.height, layer->height);
    for (uint32_t y = 0; y < h; ++y) {
        overlay_row(layer->pixels.data() + layer->offset(0, y), nullptr, w,
                    out.pixels.data() + out.offset(0, y));
    }
    return out;
}

void compose_area_into(const RgbaImage& source, const EditLayer& layer, const PixelRect& area,
                       uint8_t* out, size_t out_stride) {
    if (area.empty()) return;
    const uint32_t across = layer.grid().across();
    for (int32_t y = area.y0; y < area.y1; ++y) {
        uint8_t* row = out + size_t(y - area.y0) * out_stride;
        std::memcpy(row, &source.pixels[source.offset(uint32_t(area.x0), uint32_t(y))],
                    size_t(area.width()) * 4);
        const uint32_t ty = uint32_t(y) / kLayerTileSize;
        const uint32_t tile_row = uint32_t(y) % kLayerTileSize;
        for (int32_t x = area.x0; x < area.x1;) {
            const uint32_t tx = uint32_t(x) / kLayerTileSize;
            const int32_t tile_end = std::min(int32_t((tx + 1) * kLayerTileSize), area.x1);
            if (const LayerTile* t = layer.tile(size_t(ty) * across + tx)) {
                const size_t at = size_t(tile_row) * t->width + (uint32_t(x) % kLayerTileSize);
                overlay_row(&t->pixels[at * 4], &t->marks[at], uint32_t(tile_end - x),
                            row + size_t(x - area.x0) * 4);
            }
            x = tile_end;
        }
    }
}

RgbaImage compose_layers(const RgbaImage& source, const EditLayer& layer) {
    return compose_layers_area(source, layer,
                               PixelRect{0, 0, int32_t(source.width), int32_t(source.height)});
}

RgbaImage compose_layers_area(const RgbaImage& source, const EditLayer& layer,
                              const PixelRect& area) {
    assert(layer.width() == source.width && layer.height() == source.height &&
           "the edit layer has the source's size");
    const PixelRect a =
        intersected(area, PixelRect{0, 0, int32_t(source.width), int32_t(source.height)});
    RgbaImage out;
    out.width = uint32_t(a.width());
    out.height = uint32_t(a.height());
    resize_picture_bytes(out.pixels, size_t(out.width) * out.height * 4);
    compose_area_into(source, layer, a, out.pixels.data(), size_t(out.width) * 4);
    return out;
}

}  // namespace pixveil
