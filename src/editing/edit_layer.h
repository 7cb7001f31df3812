// The edit layer: the mosaic pixels laid over the source picture, held as a grid of 64 x 64
// tiles of which only those a stroke wrote exist. A missing tile reads as transparent (all
// bytes 0), so a freshly opened picture costs no layer memory at all, and a layer costs memory
// in proportion to what was written. Tiles are shared with the undo history: a tile that an
// entry also holds is copied before it is written (copy on write), so a snapshot, an undo and a
// redo move tile pointers, not pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "editing/pixel_geometry.h"
#include "editing/rgba_image.h"
#include "editing/tile_grid.h"

namespace pixveil {

// An allocator whose resize() leaves new bytes as they come, for tiles about to be written
// whole: zeroing them first would be one more pass over fresh memory.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// What wrote a pixel of the layer, one byte per pixel beside its colour. A plain mosaic's
// block shows a mean of the source under it and around it, so where a protected mark lies near
// a plain one the layer has to know which is which: see regions.cpp. The low two bits say
// which kind of mark wrote the pixel; a protected pixel's high six bits name its stroke
// (protection_tag), so that a stroke can find its own pixels again.
enum PixelMark : uint8_t {
    kUnwritten = 0,
    kPlainMark = 1,  // the plain mosaic
    kProtectedMark =
        2,  // a protected mark's own area: its source must not be read by a plain block
    kProtectedCover = 3  // a plain mark's pixel given protected colours because it lay too near one
};
inline uint8_t mark_kind(uint8_t mark) {
    return mark & 3;
}
inline uint8_t mark_tag(uint8_t mark) {
    return mark >> 2;
}
inline uint8_t protected_mark(uint8_t kind, uint8_t tag) {
    return uint8_t(kind | (tag << 2));
}
inline bool is_protected(uint8_t mark) {
    return mark_kind(mark) >= kProtectedMark;
}

// The bytes of one tile: width * height * 4, RGBA, rows of the tile's own width, and one
// PixelMark byte per pixel. The tiles of the last column and row of a picture are narrower or
// shorter.
struct LayerTile {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t, UninitializedAllocator<uint8_t>> pixels;
    std::vector<uint8_t> marks;
    // The largest block size of a plain mosaic written into the tile (0: none): how far a
    // plain block of the tile can have read the source.
    uint32_t plain_block = 0;
    // Whether a protected mark may have written the tile (never cleared), so that a plain write
    // looks for protected pixels only in such tiles.
    bool protected_marks = false;
};

// How a write marks the pixels it writes: one PixelMark for all of them, or one per pixel
// from `marks` (laid out as the colours, one byte per pixel, rows `marks_stride` apart), and
// the block size of the plain pixels among them.
struct WriteMarks {
    uint8_t mark = kPlainMark;
    const uint8_t* marks = nullptr;
    size_t marks_stride = 0;
    uint32_t plain_block = 0;
};

// The tiles of a width x height layer in the row-major order of its grid; null where the layer
// is transparent. What the history keeps of a layer.
using LayerTiles = std::vector<std::shared_ptr<const LayerTile>>;

// The width x height layer whose tiles, in the row-major order of its grid, are `tiles` (any
// sequence of pointers to LayerTile, null where transparent), as one picture.
template <class Tiles>
RgbaImage tiles_to_image(uint32_t width, uint32_t height, const Tiles& tiles) {
    RgbaImage out = make_blank_image(width, height);
    const TileGrid g{width, height};
    for (size_t i = 0; i < tiles.size(); ++i) {
        const LayerTile* t = tiles[i].get();
        if (!t) continue;
        const PixelRect r = g.rect(i);
        copy_rect(t->pixels.data(), size_t(t->width) * 4,
                  &out.pixels[out.offset(uint32_t(r.x0), uint32_t(r.y0))], size_t(out.width) * 4,
                  size_t(t->width) * 4, t->height);
    }
    return out;
}

class EditLayer {
  public:
    EditLayer() = default;
    // A transparent width x height layer: no tile exists.
    EditLayer(uint32_t width, uint32_t height);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    TileGrid grid() const { return {width_, height_}; }

    // ---- Reading
    // Tile `index` of grid(), or null where the layer is transparent.
    const LayerTile* tile(size_t index) const { return tiles_[index].get(); }
    size_t tile_count() const { return tiles_.size(); }
    // The tiles as the history keeps them: shared, not copied.
    LayerTiles snapshot() const { return LayerTiles(tiles_.begin(), tiles_.end()); }
    // Tile `index` as the history keeps it: shared, not copied.
    std::shared_ptr<const LayerTile> shared_tile(size_t index) const { return tiles_[index]; }
    // Whether tile `index` exists and the layer is its one holder: it is written in place.
    bool owns_tile(size_t index) const { return tiles_[index] && tiles_[index].use_count() == 1; }
    // The four bytes of pixel (x, y), which must lie inside the layer.
    const uint8_t* pixel(uint32_t x, uint32_t y) const;
    // Bytes held by the existing tiles.
    size_t tile_bytes() const;
    // The whole layer as one picture, missing tiles as zero bytes.
    RgbaImage to_image() const { return tiles_to_image(width_, height_, tiles_); }

    // ---- Writing
    // Copies `n` pixels of `rgba` into row `y` from column `x`; the run must lie inside the
    // layer. The tiles it crosses are made (transparent) or copied first where needed. The
    // pixels are marked as `marks` says (its `marks` pointer, if any, at the run's first pixel).
    void write_row(uint32_t x, uint32_t y, const uint8_t* rgba, uint32_t n,
                   const WriteMarks& marks = {});
    // Copies the pixels of `box`, which must lie inside the layer, from `rgba`, whose rows lie
    // `stride` bytes apart: pixel (x, y) of the box comes from
    // rgba + (y - box.y0) * stride + (x - box.x0) * 4. A large box is written tile by tile on
    // several threads. The pixels are marked as `marks` says (its `marks` pointer, if any, at
    // the box's first pixel).
    void write_rect(const PixelRect& box, const uint8_t* rgba, size_t stride,
                    const WriteMarks& marks = {});
    // Writes every pixel of `box`, which must lie inside the layer, tile by tile as write_rect
    // does, marked as `marks` says: `fill(part, out, stride)` writes the pixels of `part`, the
    // piece of the box in one tile, to `out`, whose rows lie `stride` bytes apart. For a large
    // box it is called on several threads at once, each for tiles of its own, so the pixels go
    // straight into tiles that those threads touch first.
    using RectFill = std::function<void(const PixelRect& part, uint8_t* out, size_t stride)>;
    void fill_rect(const PixelRect& box, const RectFill& fill, const WriteMarks& marks = {});
    // The PixelMark of pixel (x, y), which must lie inside the layer.
    uint8_t mark(uint32_t x, uint32_t y) const;
    // The four bytes of pixel (x, y), ready to be written.
    uint8_t* writable_pixel(uint32_t x, uint32_t y);
    // Tile `index` ready to be written: made transparent if missing, copied if shared. With
    // Coverage::Whole the caller writes every byte of it, so a new tile is not zeroed first.
    enum class Coverage { Part, Whole };
    LayerTile& writable_tile(size_t index, Coverage coverage = Coverage::Part);
    // Sets tile `index` to a tile shared with the history (or null for transparent).
    void set_tile(size_t index, std::shared_ptr<const LayerTile> tile) noexcept;

    // The layer holding exactly the bytes of `image`: a tile for every 64 x 64 part that has a
    // byte that is not 0.
    static EditLayer from_image(const RgbaImage& image);

    // Equal colours, whichever tiles exist (the marks are not compared).
    bool operator==(const EditLayer& other) const;

  private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    // A tile is written in place only while the layer is its one holder; one that the history
    // holds too is copied first. Tiles come back from the history through set_tile.
    std::vector<std::shared_ptr<LayerTile>> tiles_;
};

// The tiles of a box of the layer as they were when it was made, to be put back when a write
// into the box fails half-way (memory for a new tile ran out): the write then leaves the layer
// as it found it. While it lives, writing a tile that it keeps copies the tile first.
class KeptTiles {
  public:
    // Only the list of pointers is allocated (which may fail before anything changed).
    KeptTiles(EditLayer& layer, const PixelRect& box);
    // Puts every kept tile back; allocates nothing.
    void restore() noexcept;

  private:
    EditLayer& layer_;
    std::vector<std::pair<size_t, std::shared_ptr<const LayerTile>>> kept_;
};

// Runs `write`, which writes into `box` of `layer` only; when it throws (memory ran out), the
// tiles of the box are put back as they were before the exception goes on.
template <class Write>
void write_or_keep(EditLayer& layer, const PixelRect& box, const Write& write) {
    KeptTiles kept(layer, box);
    try {
        write();
    } catch (...) {
        kept.restore();
        throw;
    }
}

// Makes the tiles `indices` of `layer` writable ahead of a write: a new tile where none is, a
// copy of one the history holds too; a tile the layer alone holds is left as it is. All the
// allocating of the write happens here, so the writes after it cannot fail half-way and need
// nothing kept; when memory runs out here, what was replaced is put back before the exception
// goes on, and the layer is as it was.
void make_tiles_writable(EditLayer& layer, std::span<const size_t> indices);

// Whether `tile`'s bytes are all 0 (a null tile is).
bool tile_is_transparent(const LayerTile* tile);
// Whether two tiles of the same place hold the same bytes and marks (null reading as
// transparent).
bool tiles_equal(const LayerTile* a, const LayerTile* b);

}  // namespace pixveil
