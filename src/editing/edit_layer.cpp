// The tiled edit layer; see edit_layer.h.
#include "editing/edit_layer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "editing/task_pool.h"
#include "editing/usable_cores.h"

namespace pixveil {

namespace {

// Stores pixels in a grid of tiles that come into being when they are written. Reads turn a
// coordinate into a tile index and a place inside that tile; writes get their tile from
// writable_tile, which creates or copies it where needed, and row and box writes then record marks
// through set_marks. A tile's use count decides whether it is written in place, so whoever holds a
// shared pointer to a tile keeps its old contents. Putting a layer back after a failed write
// therefore only swaps pointers.
constexpr uint8_t kTransparentPixel[4] = {0, 0, 0, 0};

std::shared_ptr<LayerTile> new_tile(const PixelRect& r, EditLayer::Coverage coverage) {
    auto tile = std::make_shared<LayerTile>();
    tile->width = uint32_t(r.width());
    tile->height = uint32_t(r.height());
    const size_t bytes = size_t(tile->width) * tile->height * 4;
    if (coverage == EditLayer::Coverage::Whole) {
        // The bytes are left unset here, so the caller has to fill the whole tile before anything
        // reads it.
        tile->pixels.resize(bytes);
    } else {
        tile->pixels.assign(bytes, 0);
    }
    // Marks are set for both kinds of coverage, unlike the pixels.
    tile->marks.assign(size_t(tile->width) * tile->height, kUnwritten);
    return tile;
}

void set_marks(LayerTile& t, size_t first, uint32_t n, const WriteMarks& marks,
               const uint8_t* from) {
    if (from) {
        std::memcpy(&t.marks[first], from, n);
        // Once the flag is set the scan is skipped, since no write to the tile clears it.
        if (!t.protected_marks) t.protected_marks = std::any_of(from, from + n, is_protected);
    } else {
        std::memset(&t.marks[first], marks.mark, n);
        t.protected_marks = t.protected_marks || is_protected(marks.mark);
    }
    // Keeps the largest size seen: a block size of 8 written after 16 leaves 16.
    t.plain_block = std::max(t.plain_block, marks.plain_block);
}

}  // namespace

EditLayer::EditLayer(uint32_t width, uint32_t height)
    : width_(width), height_(height), tiles_(TileGrid{width, height}.count()) {}

const uint8_t* EditLayer::pixel(uint32_t x, uint32_t y) const {
    assert(x < width_ && y < height_ && "a pixel inside the layer");
    // In a layer 200 wide the grid is 4 tiles across, so pixel (130, 70) lies in tile 1 * 4 + 2 =
    // 6, at column 2 and row 6 of it. Its bytes start at (6 * 64 + 2) * 4 = 1544.
    const size_t index = size_t(y / kLayerTileSize) * grid().across() + x / kLayerTileSize;
    const LayerTile* t = tiles_[index].get();
    if (!t) return kTransparentPixel;
    // Rows are as long as the tile's own width, which is below 64 in a narrower last column.
    return &t->pixels[(size_t(y % kLayerTileSize) * t->width + x % kLayerTileSize) * 4];
}

size_t EditLayer::tile_bytes() const {
    size_t bytes = 0;
    for (const auto& t : tiles_) {
        if (t) bytes += t->pixels.size();
    }
    return bytes;
}

// The reference stays good only until the tile at this index is replaced, by set_tile or by a
// later call that finds it shared.
LayerTile& EditLayer::writable_tile(size_t index, Coverage coverage) {
    std::shared_ptr<LayerTile>& t = tiles_[index];
    if (!t) {
        t = new_tile(grid().rect(index), coverage);
    } else if (t.use_count() > 1) {
        // Held by the history too: write a copy of one's own, or, when every byte is about to
        // be written, a fresh tile.
        t = coverage == Coverage::Whole ? new_tile(grid().rect(index), coverage)
                                        : std::make_shared<LayerTile>(*t);
    }
    return *t;
}

void EditLayer::set_tile(size_t index, std::shared_ptr<const LayerTile> tile) noexcept {
    // Every write goes through writable_tile, which copies a tile that someone else holds, so
    // a tile shared with the history is never changed in place.
    tiles_[index] = std::const_pointer_cast<LayerTile>(std::move(tile));
}

uint8_t EditLayer::mark(uint32_t x, uint32_t y) const {
    assert(x < width_ && y < height_ && "a pixel inside the layer");
    const size_t index = size_t(y / kLayerTileSize) * grid().across() + x / kLayerTileSize;
    const LayerTile* t = tiles_[index].get();
    if (!t) return kUnwritten;
    return t->marks[size_t(y % kLayerTileSize) * t->width + x % kLayerTileSize];
}

void EditLayer::write_row(uint32_t x, uint32_t y, const uint8_t* rgba, uint32_t n,
                          const WriteMarks& marks) {
    const uint8_t* from = marks.marks;
    // Comparing n with width_ - x, after x <= width_ is known, avoids the wrap-around that x + n
    // could have in 32 bits.
    assert(y < height_ && x <= width_ && n <= width_ - x && "a run inside the layer");
    const uint32_t across = grid().across();
    const uint32_t ty = y / kLayerTileSize;
    const uint32_t row = y % kLayerTileSize;
    while (n > 0) {
        const uint32_t tx = x / kLayerTileSize;
        const uint32_t column = x % kLayerTileSize;
        LayerTile& t = writable_tile(size_t(ty) * across + tx);
        // Cuts the run at the tile's right edge: 10 pixels from x = 60 become 4 in the first tile
        // and 6 in the next, where the column is 0.
        const uint32_t take = std::min(n, t.width - column);
        std::memcpy(&t.pixels[(size_t(row) * t.width + column) * 4], rgba, size_t(take) * 4);
        set_marks(t, size_t(row) * t.width + column, take, marks, from);
        if (from) from += take;
        rgba += size_t(take) * 4;
        x += take;
        n -= take;
    }
}

void EditLayer::write_rect(const PixelRect& box, const uint8_t* rgba, size_t stride,
                           const WriteMarks& marks) {
    // The source offset is taken from the box's corner, not the layer's, because each part may
    // start anywhere inside the box.
    fill_rect(
        box,
        [&](const PixelRect& part, uint8_t* out, size_t out_stride) {
            copy_rect(rgba + size_t(part.y0 - box.y0) * stride + size_t(part.x0 - box.x0) * 4,
                      stride, out, out_stride, size_t(part.width()) * 4, size_t(part.height()));
        },
        marks);
}

void EditLayer::fill_rect(const PixelRect& box, const RectFill& fill, const WriteMarks& marks) {
    assert(box.x0 >= 0 && box.y0 >= 0 && uint32_t(box.x1) <= width_ &&
           uint32_t(box.y1) <= height_ && "a box inside the layer");
    if (box.empty()) return;
    const TileGrid g = grid();
    const TileGrid::Span span = g.overlapping(box);
    const uint32_t columns = span.tx1 - span.tx0;
    const size_t count = size_t(columns) * (span.ty1 - span.ty0);
    const auto write_tile = [&](size_t k, unsigned) {
        // k counts the tiles of the box row by row. With 3 columns, k = 5 is the second row's
        // third tile: tx0 + 2, ty0 + 1.
        const size_t index = size_t(span.ty0 + k / columns) * g.across() + span.tx0 + k % columns;
        const PixelRect tile_rect = g.rect(index);
        const PixelRect part = intersected(tile_rect, box);
        // A tile that the box only partly covers must keep its other pixels, so only a fully
        // covered one may start without its old or zeroed bytes.
        LayerTile& t = writable_tile(index, part == tile_rect ? Coverage::Whole : Coverage::Part);
        fill(part,
             &t.pixels[(size_t(part.y0 - tile_rect.y0) * t.width + size_t(part.x0 - tile_rect.x0)) *
                       4],
             size_t(t.width) * 4);
        for (int32_t y = part.y0; y < part.y1; ++y) {
            const size_t first =
                size_t(y - tile_rect.y0) * t.width + size_t(part.x0 - tile_rect.x0);
            const uint8_t* from = marks.marks
                                      ? marks.marks + size_t(y - box.y0) * marks.marks_stride +
                                            size_t(part.x0 - box.x0)
                                      : nullptr;
            set_marks(t, first, uint32_t(part.width()), marks, from);
        }
    };
    // Each task writes tiles of its own, so the tasks never share a tile (nor its pointer).
    constexpr size_t kTilesPerThread = 256;  // about 4 MiB of pixels
    // Rounds up to one thread for each 256 tiles begun, limited by the usable cores: 256 tiles
    // stay on the calling thread, 257 ask for two.
    const unsigned threads =
        unsigned(std::min<size_t>(usable_cores(), (count + kTilesPerThread - 1) / kTilesPerThread));
    if (threads <= 1) {
        for (size_t k = 0; k < count; ++k)
            write_tile(k, 0);
        return;
    }
    run_tasks(threads, count, write_tile);
}

// Readies the tile but leaves the pixel's mark as it was; write_row and fill_rect set marks along
// with colours.
uint8_t* EditLayer::writable_pixel(uint32_t x, uint32_t y) {
    assert(x < width_ && y < height_ && "a pixel inside the layer");
    LayerTile& t = writable_tile(size_t(y / kLayerTileSize) * grid().across() + x / kLayerTileSize);
    return &t.pixels[(size_t(y % kLayerTileSize) * t.width + x % kLayerTileSize) * 4];
}

EditLayer EditLayer::from_image(const RgbaImage& image) {
    EditLayer layer(image.width, image.height);
    const TileGrid g = layer.grid();
    for (size_t i = 0; i < layer.tiles_.size(); ++i) {
        const PixelRect r = g.rect(i);
        const size_t row_bytes = size_t(r.width()) * 4;
        bool any = false;
        for (int32_t y = r.y0; y < r.y1 && !any; ++y) {
            const uint8_t* p = &image.pixels[image.offset(uint32_t(r.x0), uint32_t(y))];
            any = std::any_of(p, p + row_bytes, [](uint8_t b) { return b != 0; });
        }
        // A part of all zero bytes gets no tile, since a missing tile reads the same.
        if (!any) continue;
        LayerTile& t = layer.writable_tile(i, Coverage::Whole);
        copy_rect(&image.pixels[image.offset(uint32_t(r.x0), uint32_t(r.y0))],
                  size_t(image.width) * 4, t.pixels.data(), row_bytes, row_bytes, t.height);
        // The mark follows alpha alone: a pixel with colour bytes but alpha 0 is stored as it is,
        // yet counts as unwritten.
        for (size_t p = 0; p < t.marks.size(); ++p)
            t.marks[p] = t.pixels[p * 4 + 3] != 0 ? kPlainMark : kUnwritten;
    }
    return layer;
}

bool EditLayer::operator==(const EditLayer& other) const {
    if (width_ != other.width_ || height_ != other.height_) return false;
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const LayerTile* a = tiles_[i].get();
        const LayerTile* b = other.tiles_[i].get();
        // Layers that share a tile settle it here without reading its bytes.
        if (a == b) continue;
        if (!a || !b) {
            // A missing tile equals an existing one whose bytes are all 0, so layers with
            // different sets of tiles can still be equal.
            if (!tile_is_transparent(a ? a : b)) return false;
        } else if (a->pixels != b->pixels) {
            return false;
        }
    }
    return true;
}

KeptTiles::KeptTiles(EditLayer& layer, const PixelRect& box) : layer_(layer) {
    // The box may reach past the layer; it is clipped first, and a box wholly outside keeps
    // nothing.
    const PixelRect inside =
        intersected(box, PixelRect{0, 0, int32_t(layer.width()), int32_t(layer.height())});
    if (inside.empty()) return;
    const TileGrid g = layer.grid();
    const TileGrid::Span span = g.overlapping(inside);
    kept_.reserve(size_t(span.tx1 - span.tx0) * (span.ty1 - span.ty0));
    for (uint32_t ty = span.ty0; ty < span.ty1; ++ty) {
        for (uint32_t tx = span.tx0; tx < span.tx1; ++tx) {
            const size_t index = size_t(ty) * g.across() + tx;
            // Holding a second pointer raises the tile's use count, which is what makes
            // writable_tile copy it instead of changing it in place. A missing tile is kept as
            // null, so restoring removes one made since.
            kept_.emplace_back(index, layer.shared_tile(index));
        }
    }
}

void make_tiles_writable(EditLayer& layer, std::span<const size_t> indices) {
    std::vector<std::pair<size_t, std::shared_ptr<const LayerTile>>> replaced;
    replaced.reserve(indices.size());  // the one allocation before anything changes
    try {
        for (const size_t index : indices) {
            // An index listed twice is passed over the second time, because the first pass left a
            // tile that the layer alone holds.
            if (layer.owns_tile(index)) continue;
            // The old pointer is noted before the tile is replaced, so a failure in writable_tile
            // finds it in the list. The reserve above leaves room for every index, so adding to
            // the list needs no memory.
            replaced.emplace_back(index, layer.shared_tile(index));
            layer.writable_tile(index);
        }
    } catch (...) {
        for (auto& [index, tile] : replaced)
            layer.set_tile(index, std::move(tile));
        throw;
    }
}

void KeptTiles::restore() noexcept {
    for (auto& [index, tile] : kept_)
        layer_.set_tile(index, std::move(tile));
    // With the list emptied, a second call changes nothing.
    kept_.clear();
}

bool tile_is_transparent(const LayerTile* tile) {
    if (!tile) return true;
    return std::all_of(tile->pixels.begin(), tile->pixels.end(), [](uint8_t b) { return b == 0; });
}

bool tiles_equal(const LayerTile* a, const LayerTile* b) {
    if (a == b) return true;
    if (!a) return tile_is_transparent(b);
    if (!b) return tile_is_transparent(a);
    // Marks count here, unlike in EditLayer's operator==: the same colours written by another kind
    // of mark make a different tile, so the history does not swap one for the other.
    return a->width == b->width && a->height == b->height && a->pixels == b->pixels &&
           a->marks == b->marks;
}

}  // namespace pixveil
