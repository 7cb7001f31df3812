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

uint8_t add_offset(uint8_t value, int32_t offset, OffsetWrap wrap) {
    if (wrap == OffsetWrap::AroundTheCircle) return uint8_t((int32_t(value) + offset) & 0xff);
    return uint8_t(std::clamp(int32_t(value) + offset, 0, 255));
}

}  // namespace

// This is the filter's own nearest-neighbour enlargement from the reduced picture (n blocks) back
// to the block box (length pixels), so the grouping is exactly the one the colours were copied
// by: on the image-wide grid inside the picture, and the wider blocks of a box cut at the right
// or bottom edge.
std::vector<uint32_t> mosaic_block_indices(int64_t area_start, int64_t area_end,
                                           int64_t picture_length, int64_t block_size) {
    const int64_t s = std::max<int64_t>(block_size, 1);
    const int64_t box_start = area_start - area_start % s;
    const int64_t box_end = std::min<int64_t>((area_end + s - 1) / s * s, picture_length);
    const auto box_length = uint32_t(box_end - box_start);
    const uint32_t blocks = std::max(box_length / uint32_t(s), 1u);
    const float ratio = float(blocks) / float(box_length);
    const auto first_block = uint32_t(box_start / s);
    const auto offset = uint32_t(area_start - box_start);
    std::vector<uint32_t> indices(size_t(std::max<int64_t>(area_end - area_start, 0)));
    for (uint32_t k = 0; k < indices.size(); ++k) {
        const float centre = (float(offset + k) + 0.5f) * ratio;
        const int64_t index =
            std::clamp(int64_t(std::floor(centre)), int64_t(0), int64_t(blocks) - 1);
        indices[k] = first_block + uint32_t(index);
    }
    return indices;
}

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
        mosaic.height != uint32_t(area.height()) ||
        (params.wrap == OffsetWrap::Clamp && params.amplitude <= 0)) {
        return;
    }
    const std::vector<uint32_t> column_block =
        mosaic_block_indices(area.x0, area.x1, picture_width, block_size);
    const std::vector<uint32_t> row_block =
        mosaic_block_indices(area.y0, area.y1, picture_height, block_size);

    // The offsets of the blocks of one row of blocks, computed once per row of blocks.
    const uint32_t first_column = column_block.front();
    std::vector<std::array<int32_t, 3>> offsets(column_block.back() - first_column + 1);
    for (uint32_t j = 0; j < mosaic.height; ++j) {
        if (j == 0 || row_block[j] != row_block[j - 1]) {
            for (uint32_t c = 0; c < offsets.size(); ++c) {
                for (int k = 0; k < 3; ++k)
                    offsets[c][k] = block_offset(key, first_column + c, row_block[j], k, params);
            }
        }
        uint8_t* pixel = mosaic.pixels.data() + mosaic.offset(0, j);
        for (uint32_t i = 0; i < mosaic.width; ++i, pixel += 4) {
            const std::array<int32_t, 3>& offset = offsets[column_block[i] - first_column];
            for (int k = 0; k < 3; ++k)
                pixel[k] = add_offset(pixel[k], offset[k], params.wrap);
            // The filtered alpha would show the hidden shapes of a picture on a transparent
            // background: a protected block is opaque.
            pixel[3] = 255;
        }
    }
}

}  // namespace pixveil
