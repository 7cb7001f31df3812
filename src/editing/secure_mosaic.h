// The mosaic that cannot be undone by guessing. A plain mosaic is a fixed computation: whoever
// knows it can mosaic every candidate text (all four-digit numbers, say) the same way and find
// the one whose blocks match the published picture. Here every block additionally gets a
// random offset on its colour, drawn from a key that is new for every stroke and comes from the
// operating system's random source, so the blocks of no candidate match any more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editing/pixel_geometry.h"
#include "editing/rgba_image.h"
#include "editing/siphash.h"

namespace pixveil {

// Whether a mosaic written into the edit layer is the plain one or carries block offsets.
enum class MosaicProtection : uint8_t { Plain, AgainstGuessing };

// Whether a block's red, green and blue get one common offset or one each.
enum class OffsetChannels : uint8_t { Shared, Independent };

// How large the offsets are: each is a whole number drawn uniformly from [-amplitude,
// amplitude]. The defaults are the smallest that defeat the guessing attack of
// tests/attack/mosaic_guessing_attack.cpp on short numbers; that program can try others.
struct BlockOffsetParams {
    int32_t amplitude = 192;
    OffsetChannels channels = OffsetChannels::Shared;
};

// The secret of one stroke; every block of the stroke draws its offset from it.
struct StrokeKey {
    SipHashKey words{};
    bool operator==(const StrokeKey&) const = default;
};

// A fresh key from the operating system's random source; none, with a description in `error`,
// when the system gives no random bytes.
std::optional<StrokeKey> draw_stroke_key(std::string& error);

// The offset of block (column, row) for channel 0, 1 or 2 (red, green, blue).
int32_t block_offset(const StrokeKey& key, uint32_t block_column, uint32_t block_row, int channel,
                     BlockOffsetParams params = {});

// Adds the block offsets to `mosaic`, the result of mosaic_region over `area` of a picture of
// picture_width x picture_height with `block_size`. The offset of a block depends only on the
// key and the block's index on the image-wide grid, so the dabs of one stroke that overlap
// give a block one offset. Every pixel of a block gets the same offset; the sums are clamped
// to 0..255; alpha, and every pixel whose alpha is 0, are left as they are.
void add_block_offsets(RgbaImage& mosaic, uint32_t picture_width, uint32_t picture_height,
                       const PixelRect& area, int32_t block_size, const StrokeKey& key,
                       BlockOffsetParams params = {});

}  // namespace pixveil
