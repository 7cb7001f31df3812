// Where plain and protected marks meet; see mixed_marks.h.
#include "editing/mixed_marks.h"

#include <algorithm>

#include "editing/secure_mosaic.h"
#include "editing/tile_grid.h"

namespace pixveil {

namespace {

// Works in 64 bits and clamps at the end, since a reach of four times a large block can exceed
// what int32_t holds and would otherwise wrap.
PixelRect widened(const PixelRect& r, int64_t by) {
    const auto clamp = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {clamp(int64_t(r.x0) - by), clamp(int64_t(r.y0) - by), clamp(int64_t(r.x1) + by),
            clamp(int64_t(r.y1) + by)};
}

PixelRect picture_of(const EditLayer& layer) {
    return {0, 0, int32_t(layer.width()), int32_t(layer.height())};
}

// Runs of equal block indices: the first and one past the last position of each block.
struct BlockRun {
    uint32_t first, end;
};
// Indices 5 5 6 6 6 become the runs [0, 2) and [2, 5). Position 0 opens a run unconditionally, so
// back() has an element to extend.
std::vector<BlockRun> block_runs(const std::vector<uint32_t>& indices) {
    std::vector<BlockRun> runs;
    for (uint32_t k = 0; k < indices.size(); ++k) {
        if (k == 0 || indices[k] != indices[k - 1]) runs.push_back({k, k + 1});
        runs.back().end = k + 1;
    }
    return runs;
}

}  // namespace

// Rebuilds the mosaic's block box on each axis and takes the larger result. In a picture 100 wide
// with blocks of 30, an area from 70 to 100 has the box 60 to 100; its 40 pixels hold one whole
// block, so that block is 40 wide.
uint32_t plain_block_scale(uint32_t picture_width, uint32_t picture_height, const PixelRect& area,
                           int32_t block_size) {
    const int64_t s = std::max<int32_t>(block_size, 1);
    const auto axis = [&](int64_t a0, int64_t a1, int64_t length) {
        // Rounds down only for a0 >= 0, so the area has to lie inside the picture.
        const int64_t b0 = a0 - a0 % s;
        const int64_t b1 = std::min<int64_t>((a1 + s - 1) / s * s, length);
        const int64_t n = std::max<int64_t>((b1 - b0) / s, 1);
        // The division rounds up: with blocks of 30, a box of 70 pixels holds 2 and gives 35, one
        // of 71 gives 36.
        return (b1 - b0 + n - 1) / n;
    };
    return uint32_t(std::max({axis(area.x0, area.x1, picture_width),
                              axis(area.y0, area.y1, picture_height), int64_t(1)}));
}

int64_t plain_reach(uint32_t scale) {
    // Lanczos-3 reads three reduced pixels to either side of a block's centre, and a pixel lies
    // at most half a block from that centre.
    return 4 * int64_t(scale);
}

// Records protected pixels in a coarse grid, turns it into prefix sums, then answers for each
// block with one constant-time lookup. The grid can flag a block whose reach falls short of a
// protected pixel by less than a cell, but it does not miss one within reach.
std::vector<uint8_t> blocks_near_protected(const EditLayer& layer, const PixelRect& area,
                                           int32_t block_size) {
    const PixelRect inside = intersected(area, picture_of(layer));
    // An empty result reads as no block near protection, so the area has to be clipped to the
    // picture beforehand.
    if (inside.empty() || inside != area) return {};
    const uint32_t scale = plain_block_scale(layer.width(), layer.height(), area, block_size);
    const int64_t reach = plain_reach(scale);
    // Holds whatever a block's reach can touch inside the picture, so the clipping in any_in loses
    // nothing.
    const PixelRect region = intersected(widened(area, reach + scale), picture_of(layer));

    // Which cells of scale x scale pixels of the region hold a pixel of a protected mark.
    const uint32_t cell = scale;
    const uint32_t across = (uint32_t(region.width()) + cell - 1) / cell;
    const uint32_t down = (uint32_t(region.height()) + cell - 1) / cell;
    std::vector<uint32_t> sums;  // prefix sums over the cells, (across + 1) x (down + 1)
    bool any = false;
    const TileGrid grid = layer.grid();
    const TileGrid::Span span = grid.overlapping(region);
    std::vector<uint8_t> present;
    for (uint32_t ty = span.ty0; ty < span.ty1; ++ty) {
        for (uint32_t tx = span.tx0; tx < span.tx1; ++tx) {
            const size_t index = size_t(ty) * grid.across() + tx;
            const LayerTile* t = layer.tile(index);
            // The tile's flag spares a scan of its marks; cover_plain_near sets it when it
            // rewrites a mark.
            if (!t || !t->protected_marks) continue;
            const PixelRect tile_rect = grid.rect(index);
            const PixelRect part = intersected(tile_rect, region);
            for (int32_t y = part.y0; y < part.y1; ++y) {
                const uint8_t* marks =
                    &t->marks[size_t(y - tile_rect.y0) * t->width + size_t(part.x0 - tile_rect.x0)];
                for (int32_t x = part.x0; x < part.x1; ++x) {
                    if (mark_kind(marks[x - part.x0]) != kProtectedMark) continue;
                    // Allocated at the first hit, so an area without protection nearby costs no
                    // grid.
                    if (!any) present.assign(size_t(across) * down, 0);
                    any = true;
                    present[size_t(uint32_t(y - region.y0) / cell) * across +
                            uint32_t(x - region.x0) / cell] = 1;
                }
            }
        }
    }
    if (!any) return {};
    sums.assign(size_t(across + 1) * (down + 1), 0);
    for (uint32_t cy = 0; cy < down; ++cy) {
        for (uint32_t cx = 0; cx < across; ++cx) {
            // The sums above and to the left both count the diagonal part, so it is taken off
            // once.
            sums[size_t(cy + 1) * (across + 1) + cx + 1] =
                present[size_t(cy) * across + cx] + sums[size_t(cy) * (across + 1) + cx + 1] +
                sums[size_t(cy + 1) * (across + 1) + cx] - sums[size_t(cy) * (across + 1) + cx];
        }
    }
    // Whether any cell that pixels [x0, x1) x [y0, y1) (clipped to the region) touch is marked.
    const auto any_in = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        x0 = std::max<int64_t>(x0, region.x0);
        y0 = std::max<int64_t>(y0, region.y0);
        x1 = std::min<int64_t>(x1, region.x1);
        y1 = std::min<int64_t>(y1, region.y1);
        if (x1 <= x0 || y1 <= y0) return false;
        const auto c0 = uint32_t((x0 - region.x0) / cell), r0 = uint32_t((y0 - region.y0) / cell);
        // The last pixel decides: with cells of 10, an end offset of 20 gives 19 / 10 + 1 = 2, so
        // the untouched third cell stays out.
        const auto c1 = uint32_t((x1 - 1 - region.x0) / cell) + 1;
        const auto r1 = uint32_t((y1 - 1 - region.y0) / cell) + 1;
        const auto at = [&](uint32_t c, uint32_t r) { return sums[size_t(r) * (across + 1) + c]; };
        // The unsigned differences may dip below zero and wrap, but the last term brings them
        // back: 1 - 1 - 1 + 1 is 0.
        return at(c1, r1) - at(c0, r1) - at(c1, r0) + at(c0, r0) > 0;
    };

    // Runs count from the area's own corner, hence area.x0 and area.y0 are added for the lookup
    // below but not for indexing near.
    const std::vector<BlockRun> columns =
        block_runs(mosaic_block_indices(area.x0, area.x1, layer.width(), block_size));
    const std::vector<BlockRun> rows =
        block_runs(mosaic_block_indices(area.y0, area.y1, layer.height(), block_size));
    const auto w = uint32_t(area.width());
    std::vector<uint8_t> near(size_t(w) * uint32_t(area.height()), 0);
    bool found = false;
    for (const BlockRun& r : rows) {
        for (const BlockRun& c : columns) {
            if (!any_in(int64_t(area.x0) + c.first - reach, int64_t(area.y0) + r.first - reach,
                        int64_t(area.x0) + c.end + reach, int64_t(area.y0) + r.end + reach)) {
                continue;
            }
            found = true;
            for (uint32_t j = r.first; j < r.end; ++j)
                std::fill_n(&near[size_t(j) * w + c.first], c.end - c.first, uint8_t(1));
        }
    }
    if (!found) return {};
    return near;
}

namespace {

// Calls `visit(index, tile, part)` for every tile with plain pixels and the part of it that
// lies within reach of `area` for the tile's block size.
template <class Visit>
void for_tiles_with_plain_near(const EditLayer& layer, const PixelRect& area, const Visit& visit) {
    const TileGrid grid = layer.grid();
    for (size_t index = 0; index < layer.tile_count(); ++index) {
        const LayerTile* t = layer.tile(index);
        if (!t || t->plain_block == 0) continue;
        // A pixel whose reach touches the area lies in the area widened by that reach, so one
        // intersection replaces a distance test per pixel.
        const PixelRect part =
            intersected(grid.rect(index), widened(area, plain_reach(t->plain_block)));
        if (!part.empty()) visit(index, *t, part);
    }
}

}  // namespace

// plain_block can outlast a tile's plain pixels, as cover_plain_near rewrites marks without
// resetting it, so the marks themselves decide here.
std::vector<size_t> tiles_with_plain_near(const EditLayer& layer, const PixelRect& area) {
    std::vector<size_t> tiles;
    const TileGrid grid = layer.grid();
    for_tiles_with_plain_near(
        layer, area, [&](size_t index, const LayerTile& t, const PixelRect& part) {
            const PixelRect tile_rect = grid.rect(index);
            for (int32_t y = part.y0; y < part.y1; ++y) {
                const uint8_t* marks =
                    &t.marks[size_t(y - tile_rect.y0) * t.width + size_t(part.x0 - tile_rect.x0)];
                if (std::any_of(marks, marks + part.width(),
                                [](uint8_t m) { return mark_kind(m) == kPlainMark; })) {
                    tiles.push_back(index);
                    // Leaves only this tile's visit; one plain pixel is enough, and going on would
                    // list the index again.
                    return;
                }
            }
        });
    return tiles;
}

PixelRect cover_plain_near(EditLayer& layer, const PixelRect& area, uint8_t mark,
                           const std::function<void(uint32_t, uint32_t, uint8_t*)>& colour) {
    PixelRect changed;
    const TileGrid grid = layer.grid();
    // The list is built once, before the first write, so rewriting marks does not affect which
    // tiles are visited.
    for (const size_t index : tiles_with_plain_near(layer, area)) {
        LayerTile& t = layer.writable_tile(index);
        const PixelRect tile_rect = grid.rect(index);
        const PixelRect part = intersected(tile_rect, widened(area, plain_reach(t.plain_block)));
        for (int32_t y = part.y0; y < part.y1; ++y) {
            for (int32_t x = part.x0; x < part.x1; ++x) {
                const size_t at = size_t(y - tile_rect.y0) * t.width + size_t(x - tile_rect.x0);
                if (mark_kind(t.marks[at]) != kPlainMark) continue;
                colour(uint32_t(x), uint32_t(y), &t.pixels[at * 4]);
                t.marks[at] = mark;
                // Without this flag blocks_near_protected would skip the tile, and a later plain
                // write would not notice these pixels.
                t.protected_marks = true;
                changed = united(changed, PixelRect{x, y, x + 1, y + 1});
            }
        }
    }
    return changed;
}

}  // namespace pixveil
