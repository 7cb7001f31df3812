// The mosaic that cannot be undone by guessing: palettes from the range of colours, and block
// colours from SipHash of the block's grid index under the stroke's key.
#include "editing/secure_mosaic.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "editing/os_random.h"
#include "editing/task_pool.h"
#include "editing/usable_cores.h"

namespace pixveil {

namespace {

// The directions a palette's colours are taken in: every direction of red, green and blue with
// components -1, 0 and 1 (premultiplied), and alpha up and down.
struct Direction {
    int8_t c[4];
};
constexpr std::array<Direction, 28> kDirections = [] {
    std::array<Direction, 28> d{};
    size_t n = 0;
    for (int r = -1; r <= 1; ++r)
        for (int g = -1; g <= 1; ++g)
            for (int b = -1; b <= 1; ++b)
                if (r != 0 || g != 0 || b != 0) d[n++] = {{int8_t(r), int8_t(g), int8_t(b), 0}};
    d[n++] = {{0, 0, 0, 1}};
    d[n++] = {{0, 0, 0, -1}};
    return d;
}();

uint8_t to_grid(int32_t v) {
    const int32_t q = (v + 4) / 8 * 8;
    return uint8_t(std::min(q, 255));
}

}  // namespace

namespace {

// Gathers rows [y0, y1) of `around` into `extremes`.
void gather_rows(PaletteExtremes& extremes, const RgbaImage& picture, const PixelRect& around,
                 int32_t y0, int32_t y1) {
    // Per direction the greatest (dot product, colour) key: the farthest colour, ties to the
    // greatest colour, so the choice is the range's alone.
    std::array<uint64_t, kDirections.size()>& best = extremes.farthest;
    // A colour met again changes no maximum, so the colours seen lately are passed over: runs of
    // one colour, as in text, and the repeats of a photo's neighbourhoods. The table starts
    // empty for every call, so nothing of another area is taken for seen, and allocates nothing.
    constexpr size_t kSeenSlots = 4096;
    std::array<uint32_t, kSeenSlots> seen{};
    std::array<uint8_t, kSeenSlots> seen_valid{};
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* p = &picture.pixels[picture.offset(uint32_t(around.x0), uint32_t(y))];
        for (int32_t x = around.x0; x < around.x1; ++x, p += 4) {
            uint32_t straight;
            std::memcpy(&straight, p, 4);
            const size_t slot = size_t((straight * 2654435761u) >> 20);
            if (seen_valid[slot] && seen[slot] == straight) continue;
            seen[slot] = straight;
            seen_valid[slot] = 1;
            extremes.any = true;
            const int32_t a = p[3];
            // Premultiplied: (x * 255 + 127) / 255 is x itself for an opaque colour.
            const int32_t c[4] = {a == 255 ? p[0] : (p[0] * a + 127) / 255,
                                  a == 255 ? p[1] : (p[1] * a + 127) / 255,
                                  a == 255 ? p[2] : (p[2] * a + 127) / 255, a};
            const uint32_t packed =
                uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | uint32_t(c[3]);
            for (size_t d = 0; d < kDirections.size(); ++d) {
                const Direction& dir = kDirections[d];
                const int32_t dot =
                    dir.c[0] * c[0] + dir.c[1] * c[1] + dir.c[2] * c[2] + dir.c[3] * c[3] + 1024;
                best[d] = std::max(best[d], uint64_t(dot) << 32 | packed);
            }
        }
    }
}

}  // namespace

void gather_extremes(PaletteExtremes& extremes, const RgbaImage& picture, const PixelRect& area) {
    const PixelRect around =
        intersected(PixelRect{area.x0 - 1, area.y0 - 1, area.x1 + 1, area.y1 + 1},
                    PixelRect{0, 0, int32_t(picture.width), int32_t(picture.height)});
    if (around.empty()) return;
    // A large area is gathered in bands on several threads; the farthest colours of the bands
    // are the farthest of the whole, whatever the split.
    constexpr size_t kPixelsPerThread = size_t(1) << 20;
    const size_t pixels = size_t(around.width()) * size_t(around.height());
    const auto threads = unsigned(std::clamp<size_t>(pixels / kPixelsPerThread, 1, usable_cores()));
    if (threads <= 1) {
        gather_rows(extremes, picture, around, around.y0, around.y1);
        return;
    }
    constexpr int32_t kBandRows = 64;
    const size_t bands = size_t((around.height() + kBandRows - 1) / kBandRows);
    std::vector<PaletteExtremes> of_worker(threads);
    run_tasks(threads, bands, [&](size_t band, unsigned worker) {
        const int32_t y0 = around.y0 + int32_t(band) * kBandRows;
        gather_rows(of_worker[worker], picture, around, y0, std::min(y0 + kBandRows, around.y1));
    });
    for (const PaletteExtremes& part : of_worker) {
        extremes.any = extremes.any || part.any;
        for (size_t d = 0; d < kDirections.size(); ++d)
            extremes.farthest[d] = std::max(extremes.farthest[d], part.farthest[d]);
    }
}

BlockPalette palette_from(const PaletteExtremes& extremes) {
    BlockPalette palette;
    if (!extremes.any) {
        palette.colours.push_back({0, 0, 0, 255});
        return palette;
    }
    for (const uint64_t key : extremes.farthest) {
        const auto packed = uint32_t(key);
        std::array<uint8_t, 4> c = {
            to_grid(int32_t(packed >> 24)), to_grid(int32_t(packed >> 16 & 0xff)),
            to_grid(int32_t(packed >> 8 & 0xff)), to_grid(int32_t(packed & 0xff))};
        for (int k = 0; k < 3; ++k)
            c[size_t(k)] = std::min(c[size_t(k)], c[3]);  // premultiplied: never above alpha
        palette.colours.push_back(c);
    }
    std::sort(palette.colours.begin(), palette.colours.end());
    palette.colours.erase(std::unique(palette.colours.begin(), palette.colours.end()),
                          palette.colours.end());
    return palette;
}

BlockPalette palette_of(const RgbaImage& picture, const PixelRect& area) {
    PaletteExtremes extremes;
    gather_extremes(extremes, picture, area);
    return palette_from(extremes);
}

std::array<uint8_t, 4> protected_block_colour(const StrokeKey& key, uint32_t column, uint32_t row,
                                              uint32_t block_size, const BlockPalette& palette) {
    const std::array<uint8_t, 12> message = {uint8_t(column),
                                             uint8_t(column >> 8),
                                             uint8_t(column >> 16),
                                             uint8_t(column >> 24),
                                             uint8_t(row),
                                             uint8_t(row >> 8),
                                             uint8_t(row >> 16),
                                             uint8_t(row >> 24),
                                             uint8_t(block_size),
                                             uint8_t(block_size >> 8),
                                             uint8_t(block_size >> 16),
                                             uint8_t(block_size >> 24)};
    const uint64_t hash = siphash_2_4(key.words, message);
    const size_t n = std::max<size_t>(palette.colours.size(), 1);
    const std::array<uint8_t, 4> none = {0, 0, 0, 255};
    const auto& first = palette.colours.empty() ? none : palette.colours[(hash & 0xffff) % n];
    const auto& second =
        palette.colours.empty() ? none : palette.colours[((hash >> 16) & 0xffff) % n];
    const float t = float((hash >> 32) & 0xffff) / 65535.0f;
    float premultiplied[4];
    for (int k = 0; k < 4; ++k)
        premultiplied[k] =
            float(first[size_t(k)]) + t * (float(second[size_t(k)]) - float(first[size_t(k)]));
    std::array<uint8_t, 4> out{};
    // Never fully transparent: a layer pixel of alpha 0 would let the source show through.
    const float a = std::max(premultiplied[3], 1.0f);
    out[3] = uint8_t(std::clamp(std::lround(a), 1l, 255l));
    for (int k = 0; k < 3; ++k)
        out[size_t(k)] = uint8_t(std::clamp(std::lround(premultiplied[k] * 255.0f / a), 0l, 255l));
    return out;
}

void fill_protected_blocks(RgbaImage& mosaic, const PixelRect& area, uint32_t block_size,
                           const StrokeKey& key, const BlockPalette& palette) {
    if (mosaic.width != uint32_t(area.width()) || mosaic.height != uint32_t(area.height())) return;
    fill_protected_blocks(mosaic.pixels.data(), size_t(mosaic.width) * 4, area, block_size, key,
                          palette);
}

void fill_protected_blocks(uint8_t* out, size_t stride, const PixelRect& part, uint32_t block_size,
                           const StrokeKey& key, const BlockPalette& palette) {
    if (part.empty() || part.x0 < 0 || part.y0 < 0) return;
    const uint32_t s = std::max(block_size, 1u);
    const uint32_t first_column = uint32_t(part.x0) / s;
    const auto width = uint32_t(part.width());
    const auto height = uint32_t(part.height());
    std::vector<std::array<uint8_t, 4>> colours((uint32_t(part.x1) - 1) / s - first_column + 1);
    for (uint32_t j = 0; j < height; ++j) {
        const uint32_t y = uint32_t(part.y0) + j;
        if (j == 0 || y % s == 0) {
            for (uint32_t c = 0; c < colours.size(); ++c)
                colours[c] = protected_block_colour(key, first_column + c, y / s, s, palette);
        }
        uint8_t* pixel = out + size_t(j) * stride;
        for (uint32_t i = 0; i < width; ++i, pixel += 4)
            std::memcpy(pixel, colours[(uint32_t(part.x0) + i) / s - first_column].data(), 4);
    }
}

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

}  // namespace pixveil
