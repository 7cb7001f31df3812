// One undo snapshot of the edit layer, held as a grid of 64 x 64 tiles. A tile that did not
// change since the previous snapshot is shared with it instead of copied, so a snapshot costs
// memory in proportion to what its stroke changed; it still restores the whole layer exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editing/rgba_image.h"
#include "editing/tile_grid.h"

namespace pixveil {

// The bytes of one tile: width * height * 4, RGBA, rows of the tile's own width.
struct HistoryTile {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

struct HistoryEntry {
    // The layer's tiles in the row-major order of grid(); tiles are immutable once made, and
    // consecutive entries point at the same tile wherever the layer did not change.
    std::vector<std::shared_ptr<const HistoryTile>> pixels;
    uint32_t width = 0;
    uint32_t height = 0;

    TileGrid grid() const { return {width, height}; }

    // The whole layer this entry holds, as one picture.
    RgbaImage to_image() const {
        RgbaImage out = make_blank_image(width, height);
        const TileGrid g = grid();
        for (size_t i = 0; i < pixels.size(); ++i) {
            const PixelRect r = g.rect(i);
            const HistoryTile& tile = *pixels[i];
            copy_rect(tile.pixels.data(), size_t(tile.width) * 4,
                      &out.pixels[out.offset(uint32_t(r.x0), uint32_t(r.y0))],
                      size_t(out.width) * 4, size_t(tile.width) * 4, tile.height);
        }
        return out;
    }
};

}  // namespace pixveil
