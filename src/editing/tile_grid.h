// The 64 x 64 tile grid laid over the edit layer, and a set of its tiles. The history shares
// unchanged tiles between snapshots and remembers which tiles a stroke wrote, so it copies
// and compares only those.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "editing/pixel_geometry.h"

namespace pixveil {

inline constexpr uint32_t kLayerTileSize = 64;

// The tiles of a width x height picture, row-major; the last column and row of tiles are
// narrower or shorter when the size is not a multiple of the tile size.
struct TileGrid {
    uint32_t width = 0;
    uint32_t height = 0;

    uint32_t across() const { return (width + kLayerTileSize - 1) / kLayerTileSize; }
    uint32_t down() const { return (height + kLayerTileSize - 1) / kLayerTileSize; }
    size_t count() const { return size_t(across()) * down(); }

    // The pixels of tile (tx, ty).
    PixelRect rect(uint32_t tx, uint32_t ty) const {
        const uint32_t x = tx * kLayerTileSize;
        const uint32_t y = ty * kLayerTileSize;
        return {int32_t(x), int32_t(y), int32_t(std::min(x + kLayerTileSize, width)),
                int32_t(std::min(y + kLayerTileSize, height))};
    }
    PixelRect rect(size_t index) const {
        return rect(uint32_t(index % across()), uint32_t(index / across()));
    }

    // The tile columns [tx0, tx1) and rows [ty0, ty1) that `area` (clipped to the picture)
    // touches; all zero when it touches none.
    struct Span {
        uint32_t tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
    };
    Span overlapping(const PixelRect& area) const {
        const PixelRect a = intersected(area, PixelRect{0, 0, int32_t(width), int32_t(height)});
        if (a.empty()) return {};
        return {uint32_t(a.x0) / kLayerTileSize, uint32_t(a.y0) / kLayerTileSize,
                (uint32_t(a.x1) + kLayerTileSize - 1) / kLayerTileSize,
                (uint32_t(a.y1) + kLayerTileSize - 1) / kLayerTileSize};
    }

    bool operator==(const TileGrid&) const = default;
};

// A set of tiles of one grid. A set made for another size counts as holding every tile, so a
// caller that lost track of a picture's size copies too much rather than too little.
class TileSet {
  public:
    TileSet() = default;
    explicit TileSet(TileGrid grid) : grid_(grid), marked_(grid.count(), 0) {}

    const TileGrid& grid() const { return grid_; }
    bool covers(const TileGrid& grid) const { return grid == grid_; }

    // Whether tile `index` of `grid` may be in the set.
    bool contains(const TileGrid& grid, size_t index) const {
        return !covers(grid) || marked_[index] != 0;
    }

    // Adds the tiles that `area` touches. On a set made for another size, starts over with
    // every tile of `grid` added, since what happened before is unknown.
    void add(const TileGrid& grid, const PixelRect& area) {
        if (!covers(grid)) {
            grid_ = grid;
            marked_.assign(grid.count(), 1);
            return;
        }
        const TileGrid::Span s = grid.overlapping(area);
        for (uint32_t ty = s.ty0; ty < s.ty1; ++ty) {
            for (uint32_t tx = s.tx0; tx < s.tx1; ++tx)
                marked_[size_t(ty) * grid.across() + tx] = 1;
        }
    }

    // Empties the set and makes it one for `grid`.
    void clear(const TileGrid& grid) {
        grid_ = grid;
        marked_.assign(grid.count(), 0);
    }

    bool any(const TileGrid& grid) const {
        return !covers(grid) || std::find(marked_.begin(), marked_.end(), 1) != marked_.end();
    }

  private:
    TileGrid grid_;
    std::vector<uint8_t> marked_;
};

}  // namespace pixveil
