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
    RgbaImage to_image() const { return tiles_to_image(width, height, pixels); }
};

}  // namespace pixveil
