// The mosaic that cannot be undone by guessing. A plain mosaic is a fixed computation: whoever
// knows it can mosaic every candidate text (all four-digit numbers, say) the same way and find
// the one whose blocks match the published picture. The protected mosaic still shows flat
// blocks on the image-wide grid in the colours of the marked place, but no block is computed
// from the pixels under it: each is drawn, by a key that is new for every stroke and comes from
// the operating system's random source, between two colours of the area's palette (the extreme
// colours of the area and its border, which the range of colours alone decides). So every
// candidate whose range of colours is the same fits the published blocks exactly as well, and
// two saves are two independent draws from one law that no candidate changes.
//
// The block offsets further down are the earlier protection (random offsets added to the plain
// mosaic's colours, which gave confetti); the guessing attack still measures them.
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

// Whether a mosaic written into the edit layer is the plain one or carries block offsets.
enum class MosaicProtection : uint8_t { Plain, AgainstGuessing };

// Whether a block's red, green and blue get one common offset or one each.
enum class OffsetChannels : uint8_t { Shared, Independent };

// How an offset meets the colour: added and clamped to 0..255, or added modulo 256, so that a
// value pushed past white comes round from black.
enum class OffsetWrap : uint8_t { Clamp, AroundTheCircle };

// What the offsets are. The defaults make the blocks tell nothing about what was under them:
// each channel's offset is drawn uniformly from all 256 values and added modulo 256, so every
// written channel value is uniform whatever the block's colour was. Offsets from a narrower
// range, or clamped, leave an attacker who knows their law a likelihood to rank candidates by
// (a block seen at 255 is likelier for a light candidate than a dark one), and a shared offset
// keeps the differences between the channels, which give coloured text away exactly;
// tests/attack/mosaic_guessing_attack.cpp measures the other choices against that attacker.
struct BlockOffsetParams {
    OffsetWrap wrap = OffsetWrap::AroundTheCircle;
    // With OffsetWrap::Clamp: each offset is a whole number drawn uniformly from [-amplitude,
    // amplitude]. Around the circle the offset is drawn from 0..255 and this is not used.
    int32_t amplitude = 192;
    OffsetChannels channels = OffsetChannels::Independent;
};

// The secret of one stroke; every block of the stroke draws its offset from it.
struct StrokeKey {
    SipHashKey words{};
    bool operator==(const StrokeKey&) const = default;
};

// A fresh key from the operating system's random source; none, with a description in `error`,
// when the system gives no random bytes.
std::optional<StrokeKey> draw_stroke_key(std::string& error);

// The offset of block (column, row) for channel 0, 1 or 2 (red, green, blue): 0..255 around
// the circle, -amplitude..amplitude when clamped.
int32_t block_offset(const StrokeKey& key, uint32_t block_column, uint32_t block_row, int channel,
                     BlockOffsetParams params = {});

// The block of the image-wide grid (counted in whole blocks from the picture's edge) that each
// pixel of [area_start, area_end) along one axis of a picture of `picture_length` pixels takes
// its colour from in the mosaic of that area at `block_size`.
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

// ---- Offsets (measured by the guessing attack; not written by the tools)

// Adds the block offsets to `mosaic`, the result of mosaic_region over `area` of a picture of
// picture_width x picture_height with `block_size`. The offset of a block depends only on the
// key and the block's index on the image-wide grid, so the dabs of one stroke that overlap
// give a block one offset. Every pixel of a block gets the same offsets, added modulo 256 or
// clamped to 0..255 as `params` says; every alpha becomes 255, so that no block tells the
// shapes under it through its transparency.
void add_block_offsets(RgbaImage& mosaic, uint32_t picture_width, uint32_t picture_height,
                       const PixelRect& area, int32_t block_size, const StrokeKey& key,
                       BlockOffsetParams params = {});

}  // namespace pixveil
