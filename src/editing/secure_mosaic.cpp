// Block offsets for the mosaic that cannot be undone by guessing: SipHash of the block's grid
// index under the stroke's key, mapped to a uniform offset.
#include "editing/secure_mosaic.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <vector>

#include "editing/os_random.h"

namespace pixveil {

namespace {

// Which block of the call each of `count` result columns (or rows) starting at `offset` into the
// block box belongs to, counted in whole blocks from the image's edge. This is the filter's own
// nearest-neighbour enlargement from the reduced picture (n blocks) back to the box (length
// pixels), so the grouping is exactly the one the colours were copied by: on the image-wide grid
// inside the picture, and the wider blocks of a box cut at the right or bottom edge.
std::vector<uint32_t> block_indices(int64_t box_start, uint32_t box_length, uint32_t blocks,
                                    uint32_t offset, uint32_t count, int64_t block_size) {
    const float ratio = float(blocks) / float(box_length);
    const auto first_block = uint32_t(box_start / block_size);
    std::vector<uint32_t> indices(count);
    for (uint32_t k = 0; k < count; ++k) {
        const float centre = (float(offset + k) + 0.5f) * ratio;
        const int64_t index =
            std::clamp(int64_t(std::floor(centre)), int64_t(0), int64_t(blocks) - 1);
        indices[k] = first_block + uint32_t(index);
    }
    return indices;
}

uint8_t add_offset(uint8_t value, int32_t offset, OffsetWrap wrap) {
    if (wrap == OffsetWrap::AroundTheCircle) return uint8_t((int32_t(value) + offset) & 0xff);
    return uint8_t(std::clamp(int32_t(value) + offset, 0, 255));
}

}  // namespace

std::optional<StrokeKey> draw_stroke_key(std::string& error) {
    std::array<uint8_t, 16> bytes{};
    if (!fill_from_os_random(bytes, error)) return std::nullopt;
    StrokeKey key;
    for (size_t i = 0; i < bytes.size(); ++i)
        key.words[i / 8] |= uint64_t(bytes[i]) << (8 * (i % 8));
    return key;
}

int32_t block_offset(const StrokeKey& key, uint32_t block_column, uint32_t block_row, int channel,
                     BlockOffsetParams params) {
    assert(channel >= 0 && channel < 3 && "offsets are drawn for red, green and blue only");
    const std::array<uint8_t, 8> message = {
        uint8_t(block_column),       uint8_t(block_column >> 8), uint8_t(block_column >> 16),
        uint8_t(block_column >> 24), uint8_t(block_row),         uint8_t(block_row >> 8),
        uint8_t(block_row >> 16),    uint8_t(block_row >> 24)};
    const uint64_t hash = siphash_2_4(key.words, message);
    if (params.channels == OffsetChannels::Shared) channel = 0;
    // Around the circle: one byte of the hash per channel, exactly uniform over 0..255.
    if (params.wrap == OffsetWrap::AroundTheCircle) return int32_t((hash >> (8 * channel)) & 0xff);
    // Clamped: three 21-bit fields, each scaled onto the 2a + 1 values; the bias of the scaling is
    // below one part in four thousand for any amplitude up to 255.
    const uint64_t field = (hash >> (21 * channel)) & ((uint64_t(1) << 21) - 1);
    const int64_t a = std::clamp(params.amplitude, 0, 255);
    return int32_t(int64_t((field * uint64_t(2 * a + 1)) >> 21) - a);
}

void add_block_offsets(RgbaImage& mosaic, uint32_t picture_width, uint32_t picture_height,
                       const PixelRect& area, int32_t block_size, const StrokeKey& key,
                       BlockOffsetParams params) {
    if (area.empty() || mosaic.width != uint32_t(area.width()) ||
        mosaic.height != uint32_t(area.height())) {
        return;
    }
    BlockOffsets(picture_width, picture_height, area, block_size, key, params)
        .add_to(area, mosaic.pixels.data(), size_t(mosaic.width) * 4);
}

BlockOffsets::BlockOffsets(uint32_t picture_width, uint32_t picture_height, const PixelRect& area,
                           int32_t block_size, const StrokeKey& key, BlockOffsetParams params)
    : key_(key), params_(params), area_(area) {
    if (area.empty() || (params.wrap == OffsetWrap::Clamp && params.amplitude <= 0)) return;
    active_ = true;
    // The filter's block box, as mosaic_region computes it.
    const int64_t s = std::max<int64_t>(block_size, 1);
    const int64_t bx0 = area.x0 - area.x0 % s;
    const int64_t by0 = area.y0 - area.y0 % s;
    const int64_t bx1 = std::min<int64_t>((int64_t(area.x1) + s - 1) / s * s, picture_width);
    const int64_t by1 = std::min<int64_t>((int64_t(area.y1) + s - 1) / s * s, picture_height);
    const auto bw = uint32_t(bx1 - bx0);
    const auto bh = uint32_t(by1 - by0);
    column_block_ = block_indices(bx0, bw, std::max(bw / uint32_t(s), 1u), uint32_t(area.x0 - bx0),
                                  uint32_t(area.width()), s);
    row_block_ = block_indices(by0, bh, std::max(bh / uint32_t(s), 1u), uint32_t(area.y0 - by0),
                               uint32_t(area.height()), s);
}

void BlockOffsets::add_to(const PixelRect& part, uint8_t* out, size_t stride) const {
    if (!active_ || part.empty()) return;
    assert(part.x0 >= area_.x0 && part.x1 <= area_.x1 && part.y0 >= area_.y0 &&
           part.y1 <= area_.y1 && "a part of the area");
    const auto i0 = uint32_t(part.x0 - area_.x0), i1 = uint32_t(part.x1 - area_.x0);
    // The offsets of the blocks of one row of blocks, computed once per row of blocks.
    const uint32_t first_column = column_block_[i0];
    std::vector<std::array<int32_t, 3>> offsets(column_block_[i1 - 1] - first_column + 1);
    for (int32_t y = part.y0; y < part.y1; ++y) {
        const auto j = uint32_t(y - area_.y0);
        if (y == part.y0 || row_block_[j] != row_block_[j - 1]) {
            for (uint32_t c = 0; c < offsets.size(); ++c) {
                for (int k = 0; k < 3; ++k)
                    offsets[c][k] = block_offset(key_, first_column + c, row_block_[j], k, params_);
            }
        }
        uint8_t* pixel = out + size_t(y - part.y0) * stride;
        for (uint32_t i = i0; i < i1; ++i, pixel += 4) {
            if (pixel[3] == 0) continue;  // transparent: the source shows through unchanged
            const std::array<int32_t, 3>& offset = offsets[column_block_[i] - first_column];
            for (int k = 0; k < 3; ++k)
                pixel[k] = add_offset(pixel[k], offset[k], params_.wrap);
        }
    }
}

}  // namespace pixveil
