// Turning brush dabs, rectangles and free-form outlines into mosaic pixels of the edit layer.
// Each tool asks the mosaic filter for its clipped bounding box of the source picture and
// copies only the pixels inside its region into the layer, at the same position.
#include "editing/regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "editing/history.h"
#include "editing/mosaic.h"
#include "editing/secure_mosaic.h"

namespace pixveil {

namespace {

// ---- Shared pieces

int32_t usable_block_size(uint32_t block_size) {
    return int32_t(std::clamp<uint32_t>(block_size, 1, 1u << 30));
}

// The mosaic of box [x0, x1) x [y0, y1) of the source, with the stroke's block offsets when it
// has a key, or none if the filter did not return a picture of the box's size (which it always
// does for a box inside the picture).
std::optional<RgbaImage> mosaic_of(const Document& doc, const PixelRect& box, uint32_t block_size,
                                   const StrokeKey* key) {
    RgbaImage result = mosaic_region(*doc.source_image, box.x0, box.y0, box.x1, box.y1,
                                     usable_block_size(block_size));
    if (result.width != uint32_t(box.width()) || result.height != uint32_t(box.height()) ||
        result.pixels.size() != size_t(result.width) * result.height * 4) {
        return std::nullopt;
    }
    if (key) {
        add_block_offsets(result, doc.source_image->width, doc.source_image->height, box,
                          usable_block_size(block_size), *key);
    }
    return result;
}

// Copies result pixels (x - box.x0, y - box.y0) for x in [xa, xb) of row y into the layer.
void write_span(EditLayer& layer, const RgbaImage& result, const PixelRect& box, int32_t y,
                int32_t xa, int32_t xb) {
    if (xb <= xa) return;
    layer.write_row(uint32_t(xa), uint32_t(y),
                    &result.pixels[result.offset(uint32_t(xa - box.x0), uint32_t(y - box.y0))],
                    uint32_t(xb - xa));
}

// A float converted to a 32-bit integer, values beyond the range saturating.
int32_t saturate_to_int32(float v) {
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

std::optional<RgbaImage> stroke_mosaic(const Document& doc, const PixelRect& box,
                                       uint32_t block_size, const StrokeKey* key) {
    return mosaic_of(doc, box, block_size, key);
}

// ---- Brush

void apply_brush_dab(Document& doc, PixelPos centre, uint32_t radius, uint32_t block_size,
                     const StrokeKey* key) {
    if (!doc.has_picture()) return;
    const int32_t cx = centre.x;
    const int32_t cy = centre.y;
    const RgbaImage& source = *doc.source_image;
    // 64-bit so that no centre and radius can overflow the box or the distance test.
    const int64_t r = radius;
    const int64_t x0 = std::max<int64_t>(int64_t(cx) - r, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(cx) + r + 1, source.width);
    const int64_t y0 = std::max<int64_t>(int64_t(cy) - r, 0);
    const int64_t y1 = std::min<int64_t>(int64_t(cy) + r + 1, source.height);
    if (x1 <= x0 || y1 <= y0) return;
    const PixelRect box{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};

    PixelRect written;
    if (const std::optional<RgbaImage> result = mosaic_of(doc, box, block_size, key)) {
        EditLayer& layer = *doc.edit_layer;
        // The row's pixels of the disc (x - cx)^2 + (y - cy)^2 <= r^2 form one run.
        struct Run {
            int32_t xa, xb;
        };
        std::vector<Run> runs(size_t(box.y1 - box.y0));
        for (int32_t y = box.y0; y < box.y1; ++y) {
            const int64_t dy = int64_t(y) - cy;
            int32_t xa = box.x1;
            int32_t xb = box.x0;
            for (int32_t x = box.x0; x < box.x1; ++x) {
                const int64_t dx = int64_t(x) - cx;
                if (dx * dx + dy * dy <= r * r) {
                    xa = std::min(xa, x);
                    xb = x + 1;
                }
            }
            runs[size_t(y - box.y0)] = {xa, xb};
        }
        // Every tile the runs touch is made writable first, where memory can run out before
        // anything changed; the writes then only copy bytes. Keeping the box's tiles for a
        // rollback instead would copy each of them once per dab.
        const TileGrid grid = layer.grid();
        std::vector<size_t> tiles;
        for (int32_t y = box.y0; y < box.y1; ++y) {
            const Run run = runs[size_t(y - box.y0)];
            if (run.xb <= run.xa) continue;
            const size_t row = size_t(uint32_t(y) / kLayerTileSize) * grid.across();
            for (uint32_t tx = uint32_t(run.xa) / kLayerTileSize;
                 tx <= uint32_t(run.xb - 1) / kLayerTileSize; ++tx) {
                if (tiles.empty() || tiles.back() != row + tx) tiles.push_back(row + tx);
            }
        }
        make_tiles_writable(layer, tiles);
        for (int32_t y = box.y0; y < box.y1; ++y) {
            const Run run = runs[size_t(y - box.y0)];
            write_span(layer, *result, box, y, run.xa, run.xb);
            if (run.xa < run.xb) written = united(written, PixelRect{run.xa, y, run.xb, y + 1});
        }
        note_layer_written(doc, written);
    }
    record_change(doc, written);
}

// ---- Rectangle

void mosaic_rectangle(Document& doc, PixelPos a, PixelPos b, uint32_t block_size,
                      const StrokeKey* key) {
    const int32_t minx = std::min(a.x, b.x);
    const int32_t maxx = std::max(a.x, b.x);
    const int32_t miny = std::min(a.y, b.y);
    const int32_t maxy = std::max(a.y, b.y);
    if (maxx <= minx || maxy <= miny) return;
    if (!doc.has_picture()) return;
    const RgbaImage& source = *doc.source_image;
    // The corners are grid points: the far corner's own column and row stay outside.
    const PixelRect box =
        intersected(PixelRect{minx, miny, maxx, maxy},
                    PixelRect{0, 0, int32_t(source.width), int32_t(source.height)});
    if (box.empty()) return;

    PixelRect written;
    EditLayer& layer = *doc.edit_layer;
    // The mosaic goes from its blocks straight into the tiles, on the threads that write them,
    // with the stroke's block offsets added there: a rectangle over a whole picture never
    // makes (and zeroes) a picture of its size on one thread first.
    const MosaicBlocks blocks =
        mosaic_blocks(source, box.x0, box.y0, box.x1, box.y1, usable_block_size(block_size));
    if (blocks.width() == uint32_t(box.width()) && blocks.height() == uint32_t(box.height())) {
        std::optional<BlockOffsets> offsets;
        if (key) {
            offsets.emplace(source.width, source.height, box, usable_block_size(block_size), *key);
        }
        write_or_keep(layer, box, [&] {
            layer.fill_rect(box, [&](const PixelRect& part, uint8_t* out, size_t stride) {
                blocks.write(uint32_t(part.x0 - box.x0), uint32_t(part.y0 - box.y0),
                             uint32_t(part.x1 - box.x0), uint32_t(part.y1 - box.y0), out, stride);
                if (offsets) offsets->add_to(part, out, stride);
            });
        });
        written = box;
        note_layer_written(doc, written);
    }
    record_change(doc, written);
}

// ---- Free-form outline

void mosaic_outline(Document& doc, std::span<const PixelPos> points, uint32_t block_size,
                    const StrokeKey* key) {
    const size_t n = points.size();
    if (n < 3 || !doc.has_picture()) return;
    const RgbaImage& source = *doc.source_image;
    const int32_t w = int32_t(source.width);
    const int32_t h = int32_t(source.height);
    if (w == 0 || h == 0) return;

    int32_t minx = points[0].x, maxx = points[0].x, miny = points[0].y, maxy = points[0].y;
    for (const PixelPos& p : points) {
        minx = std::min(minx, p.x);
        maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y);
        maxy = std::max(maxy, p.y);
    }
    const int32_t x0 = std::max(minx, 0);
    const int32_t xe = std::min(maxx, w - 1);
    const int32_t y0 = std::max(miny, 0);
    const int32_t ye = std::min(maxy, h - 1);
    if (xe < x0 || ye < y0) return;
    const PixelRect box{x0, y0, xe + 1, ye + 1};

    PixelRect written;
    if (const std::optional<RgbaImage> result = mosaic_of(doc, box, block_size, key)) {
        EditLayer& layer = *doc.edit_layer;
        std::vector<float> crossings;
        write_or_keep(layer, box, [&] {
            for (int32_t y = y0; y <= ye; ++y) {
                crossings.clear();
                // The closed outline's edges; of an edge's two ends only the upper one counts, so
                // horizontal edges never cross a row.
                for (size_t k = 0; k < n; ++k) {
                    const PixelPos& pa = points[k];
                    const PixelPos& pb = points[(k + 1) % n];
                    if (!((pa.y <= y && y < pb.y) || (pb.y <= y && y < pa.y))) continue;
                    const float dx = float(pb.x) - float(pa.x);
                    const float dy = float(y) - float(pa.y);
                    const float dh = float(pb.y) - float(pa.y);
                    const float t = dy / dh;
                    const float along = dx * t;
                    crossings.push_back(along + float(pa.x));
                }
                std::sort(crossings.begin(), crossings.end());
                for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
                    const int32_t xs = std::max(saturate_to_int32(std::ceil(crossings[k])), 0);
                    const int32_t xt =
                        std::min(saturate_to_int32(std::floor(crossings[k + 1])), w - 1);
                    // Crossings lie between the outline's own extremes, so the run stays inside
                    // the box; the clamp only guards the copy.
                    const int32_t xa = std::max(xs, x0);
                    const int32_t xb = std::min(xt, xe) + 1;
                    if (xs > xt || xb <= xa) continue;
                    write_span(layer, *result, box, y, xa, xb);
                    written = united(written, PixelRect{xa, y, xb, y + 1});
                }
            }
        });
        note_layer_written(doc, written);
    }
    record_change(doc, written);
}

}  // namespace pixveil
