// The mosaic that cannot be undone by guessing. A plain mosaic is a fixed computation: whoever
// knows it can mosaic every candidate text (all four-digit numbers, say) the same way and find
// the one whose blocks match the published picture. The protected mosaic still shows flat
// blocks on the image-wide grid in the colours of the marked place, but no block is computed
// from the pixels under it: each is drawn, by a key that is new for every stroke and comes from
// the operating system's random source, between two colours of the area's palette (the extreme
// colours of the area and its border, which the range of colours alone decides). So every
// candidate whose range of colours is the same fits the published blocks exactly as well, and
// two saves are two independent draws from one law that no candidate changes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editing/pixel_geometry.h"
#include "editing/rgba_image.h"
#include "editing/siphash.h"

namespace pixveil {

// The secret of one stroke; every block of the stroke draws its colour from it.
struct StrokeKey {
    SipHashKey words{};
    bool operator==(const StrokeKey&) const = default;
};

// A fresh key from the operating system's random source; none, with a description in `error`,
// when the system gives no random bytes.
std::optional<StrokeKey> draw_stroke_key(std::string& error);

// The block of the image-wide grid (counted in whole blocks from the picture's edge) that each
// pixel of [area_start, area_end) along one axis of a picture of `picture_length` pixels takes
// its colour from in the plain mosaic of that area at `block_size` (whose blocks are stretched
// when the filter's box is cut at the picture's right or bottom edge).
std::vector<uint32_t> mosaic_block_indices(int64_t area_start, int64_t area_end,
                                           int64_t picture_length, int64_t block_size);

// ---- The protected mosaic as it is written

// The colours a protected mark may show: extreme colours of the marked area and the pixels
// around it, premultiplied by alpha (red, green, blue, alpha), each coordinate rounded to a
// multiple of 8 (or 255) and sorted. Only the range of colours decides them, never how often a
// colour occurs: a colour is taken when it lies farthest out in one of a fixed set of directions
// (ties going to the greatest colour), so what a protected block shows depends on that range
// alone. Every colour drawn from it lies within a few levels of the range's convex hull.
struct BlockPalette {
    std::vector<std::array<uint8_t, 4>> colours;
    bool operator==(const BlockPalette&) const = default;
};

// The colours a palette is taken from, before rounding: per direction the farthest colour seen
// so far. A stroke gathers the extremes of every part it covers, so that all its blocks come
// from the range of the whole stroke rather than of the part where each was written.
struct PaletteExtremes {
    std::array<uint64_t, 28> farthest{};
    bool any = false;
    bool operator==(const PaletteExtremes&) const = default;
};

// Adds the colours of `area` of `picture` and the pixels bordering it (the area widened by one
// pixel, clipped to the picture).
void gather_extremes(PaletteExtremes& extremes, const RgbaImage& picture, const PixelRect& area);
BlockPalette palette_from(const PaletteExtremes& extremes);

// The palette of `area` of `picture` and the pixels bordering it.
BlockPalette palette_of(const RgbaImage& picture, const PixelRect& area);

// The colour (straight RGBA, never fully transparent) of block (column, row) of the grid of
// `block_size` under `key`: a point drawn at random between two colours of the palette drawn at
// random, all from the key's hash of the block's place. The same key, block and palette give the
// same colour, so the dabs of one stroke give a block one colour.
std::array<uint8_t, 4> protected_block_colour(const StrokeKey& key, uint32_t column, uint32_t row,
                                              uint32_t block_size, const BlockPalette& palette);

// Writes into `mosaic` (the area `area` of a picture) the protected mosaic at `block_size`:
// pixel (x, y) takes the protected_block_colour of block (x / block_size, y / block_size), so
// the blocks lie on the image-wide grid whatever the area, and the last ones at the picture's
// right and bottom edges are cut.
void fill_protected_blocks(RgbaImage& mosaic, const PixelRect& area, uint32_t block_size,
                           const StrokeKey& key, const BlockPalette& palette);

// The same for the part `part` of a picture, written to `out`, whose rows lie `stride` bytes
// apart: the piece of an area in one tile of the edit layer, say.
void fill_protected_blocks(uint8_t* out, size_t stride, const PixelRect& part, uint32_t block_size,
                           const StrokeKey& key, const BlockPalette& palette);

}  // namespace pixveil
