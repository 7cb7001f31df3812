// One undo snapshot of the edit layer: its tiles, shared with the layer and with the entries
// beside it wherever they hold the same bytes, so a snapshot costs memory in proportion to what
// its stroke changed; it still restores the whole layer exactly.
#pragma once

#include <cstdint>

#include "editing/edit_layer.h"
#include "editing/rgba_image.h"
#include "editing/tile_grid.h"

namespace pixveil {

struct HistoryEntry {
    // The layer's tiles in the row-major order of grid(), null where it was transparent; tiles
    // are never changed once an entry holds them.
    LayerTiles pixels;
    uint32_t width = 0;
    uint32_t height = 0;

    TileGrid grid() const { return {width, height}; }

    // The whole layer this entry holds, as one picture.
    RgbaImage to_image() const {
        RgbaImage out = make_blank_image(width, height);
        const TileGrid g = grid();
        for (size_t i = 0; i < pixels.size(); ++i) {
            const LayerTile* tile = pixels[i].get();
            if (!tile) continue;
            const PixelRect r = g.rect(i);
            copy_rect(tile->pixels.data(), size_t(tile->width) * 4,
                      &out.pixels[out.offset(uint32_t(r.x0), uint32_t(r.y0))],
                      size_t(out.width) * 4, size_t(tile->width) * 4, tile->height);
        }
        return out;
    }
};

}  // namespace pixveil
