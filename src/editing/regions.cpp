// Turning brush dabs, rectangles and free-form outlines into mosaic pixels of the edit layer.
// Each tool asks the mosaic filter for its clipped bounding box of the source picture and
// copies only the pixels inside its region into the layer, at the same position.
#include "editing/regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "editing/history.h"
#include "editing/mixed_marks.h"
#include "editing/mosaic.h"
#include "editing/secure_mosaic.h"

namespace pixveil {

namespace {

// ---- Shared pieces

int32_t usable_block_size(uint32_t block_size) {
    return int32_t(std::clamp<uint32_t>(block_size, 1, 1u << 30));
}

// The mosaic of box [x0, x1) x [y0, y1) of the source, protected when there is a key, or none if
// the filter did not return a picture of the box's size (which it always does for a box inside
// the picture). Unprotected, the plain filter's result exactly, except for blocks near a
// protected mark.
// Gives every pixel of `stroke` (its tag in the marks) the colour of its block under the
// stroke's current palette.
void repaint_stroke(Document& doc, const ProtectedStroke& stroke) {
    EditLayer& layer = *doc.edit_layer;
    const TileGrid grid = layer.grid();
    const TileGrid::Span span = grid.overlapping(stroke.bounds);
    const auto ours = [&](uint8_t mark) {
        return is_protected(mark) && mark_tag(mark) == stroke.tag;
    };
    std::vector<size_t> tiles;
    for (uint32_t ty = span.ty0; ty < span.ty1; ++ty) {
        for (uint32_t tx = span.tx0; tx < span.tx1; ++tx) {
            const size_t index = size_t(ty) * grid.across() + tx;
            if (!stroke.tiles.contains(grid, index)) continue;
            const LayerTile* t = layer.tile(index);
            if (t && std::any_of(t->marks.begin(), t->marks.end(), ours)) tiles.push_back(index);
        }
    }
    // Made writable first (the stroke wrote them since the history last kept them, so they
    // are usually the layer's own already), where memory can run out before anything changed.
    make_tiles_writable(layer, tiles);
    const uint32_t s = stroke.block_size;
    for (const size_t index : tiles) {
        LayerTile& t = layer.writable_tile(index);
        const PixelRect r = grid.rect(index);
        // One colour per block of the tile, computed once.
        const uint32_t c0 = uint32_t(r.x0) / s, r0 = uint32_t(r.y0) / s;
        const uint32_t across = (uint32_t(r.x1) - 1) / s - c0 + 1;
        const uint32_t down = (uint32_t(r.y1) - 1) / s - r0 + 1;
        std::vector<std::array<uint8_t, 4>> colours(size_t(across) * down);
        for (uint32_t b = 0; b < down; ++b) {
            for (uint32_t a = 0; a < across; ++a)
                colours[size_t(b) * across + a] =
                    protected_block_colour(stroke.key, c0 + a, r0 + b, s, stroke.palette);
        }
        for (uint32_t j = 0; j < t.height; ++j) {
            const std::array<uint8_t, 4>* row =
                &colours[size_t((uint32_t(r.y0) + j) / s - r0) * across];
            for (uint32_t i = 0; i < t.width; ++i) {
                const size_t at = size_t(j) * t.width + i;
                if (!ours(t.marks[at])) continue;
                std::memcpy(&t.pixels[at * 4], row[(uint32_t(r.x0) + i) / s - c0].data(), 4);
            }
        }
        note_layer_written(doc, r);
    }
}

// The protected stroke of `key` at block size `s` (a new one when the key or size differs from
// the stroke in progress), its range of colours widened by the pixels `marked` (rows of the
// shape within `box`; the whole box when empty) and those bordering them; when that widens
// its palette, what it wrote before is repainted from the new one.
ProtectedStroke& protected_stroke_over(Document& doc, const PixelRect& box,
                                       std::span<const PixelRect> marked, uint32_t s,
                                       const StrokeKey& key) {
    std::optional<ProtectedStroke>& stroke = doc.protected_stroke;
    if (!stroke || stroke->key != key || stroke->block_size != s) {
        stroke.emplace();
        stroke->key = key;
        stroke->block_size = s;
        stroke->tiles.clear(doc.edit_layer->grid());
        doc.last_protection_tag = uint8_t(doc.last_protection_tag % 63 + 1);
        stroke->tag = doc.last_protection_tag;
    }
    if (marked.empty()) {
        gather_extremes(stroke->extremes, *doc.source_image, box);
    } else {
        for (const PixelRect& part : marked)
            gather_extremes(stroke->extremes, *doc.source_image, part);
    }
    BlockPalette widened = palette_from(stroke->extremes);
    if (widened != stroke->palette) {
        stroke->palette = std::move(widened);
        if (!stroke->bounds.empty()) repaint_stroke(doc, *stroke);
    }
    stroke->bounds = united(stroke->bounds, box);
    stroke->tiles.add(doc.edit_layer->grid(), box);
    return *stroke;
}

std::optional<MarkPixels> mosaic_of(Document& doc, const PixelRect& box, uint32_t block_size,
                                    const StrokeKey* key, std::span<const PixelRect> marked = {}) {
    const int32_t s = usable_block_size(block_size);
    const RgbaImage& source = *doc.source_image;
    const uint32_t w = source.width;
    const uint32_t h = source.height;
    MarkPixels out;
    if (key) {
        // The protected mosaic reads no pixel of the area but through the range of its colours.
        const PixelRect inside = intersected(box, PixelRect{0, 0, int32_t(w), int32_t(h)});
        if (inside != box || box.empty()) return std::nullopt;
        out.colours = make_blank_image(uint32_t(box.width()), uint32_t(box.height()));
        const ProtectedStroke& stroke = protected_stroke_over(doc, box, marked, uint32_t(s), *key);
        fill_protected_blocks(out.colours, box, uint32_t(s), *key, stroke.palette);
        out.mark = protected_mark(kProtectedMark, stroke.tag);
        return out;
    }
    out.colours = mosaic_region(source, box.x0, box.y0, box.x1, box.y1, s);
    RgbaImage& result = out.colours;
    if (result.width != uint32_t(box.width()) || result.height != uint32_t(box.height()) ||
        result.pixels.size() != size_t(result.width) * result.height * 4) {
        return std::nullopt;
    }
    out.mark = kPlainMark;
    out.plain_block = plain_block_scale(w, h, box, s);
    // Plain blocks within reach of a protected mark would show a mean of what it hides.
    const std::vector<uint8_t> near = blocks_near_protected(*doc.edit_layer, box, s);
    if (near.empty()) return out;
    std::string error;
    const std::optional<StrokeKey> own_key = draw_stroke_key(error);
    const BlockPalette palette = palette_of(source, box);
    out.marks.assign(near.size(), kPlainMark);
    for (uint32_t j = 0; j < result.height; ++j) {
        for (uint32_t i = 0; i < result.width; ++i) {
            const size_t at = size_t(j) * result.width + i;
            if (!near[at]) continue;
            // Without random numbers the block still tells nothing: the palette's first colour.
            const std::array<uint8_t, 4> colour =
                own_key ? protected_block_colour(*own_key, (uint32_t(box.x0) + i) / uint32_t(s),
                                                 (uint32_t(box.y0) + j) / uint32_t(s), uint32_t(s),
                                                 palette)
                        : protected_block_colour(StrokeKey{}, 0, 0, 0,
                                                 BlockPalette{{palette.colours[0]}});
            std::memcpy(&result.pixels[at * 4], colour.data(), 4);
            // A protected mark's own pixel stays one, so later plain blocks keep away from it.
            const uint8_t before = doc.edit_layer->mark(uint32_t(box.x0) + i, uint32_t(box.y0) + j);
            out.marks[at] = mark_kind(before) == kProtectedMark ? before : uint8_t(kProtectedCover);
        }
    }
    return out;
}

// Copies result pixels (x - box.x0, y - box.y0) for x in [xa, xb) of row y into the layer.
void write_span(EditLayer& layer, const MarkPixels& result, const PixelRect& box, int32_t y,
                int32_t xa, int32_t xb) {
    if (xb <= xa) return;
    layer.write_row(
        uint32_t(xa), uint32_t(y),
        &result.colours.pixels[result.colours.offset(uint32_t(xa - box.x0), uint32_t(y - box.y0))],
        uint32_t(xb - xa), result.from(box, xa, y));
}

// The box and the part of the layer that cover_plain_near_mark may change.
PixelRect with_covered(const Document& doc, const PixelRect& box, const StrokeKey* key) {
    PixelRect all = box;
    const TileGrid grid = doc.edit_layer->grid();
    for (const size_t index : tiles_covered_near_mark(doc, box, key))
        all = united(all, grid.rect(index));
    return all;
}

// A float converted to a 32-bit integer, values beyond the range saturating.
int32_t saturate_to_int32(float v) {
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

WriteMarks MarkPixels::from(const PixelRect& box, int32_t x, int32_t y) const {
    WriteMarks w;
    w.mark = mark;
    w.plain_block = plain_block;
    if (!marks.empty()) {
        w.marks = &marks[size_t(y - box.y0) * colours.width + size_t(x - box.x0)];
        w.marks_stride = colours.width;
    }
    return w;
}

std::optional<MarkPixels> stroke_mosaic(Document& doc, const PixelRect& box, uint32_t block_size,
                                        const StrokeKey* key, std::span<const PixelRect> marked) {
    return mosaic_of(doc, box, block_size, key, marked);
}

std::vector<size_t> tiles_covered_near_mark(const Document& doc, const PixelRect& box,
                                            const StrokeKey* key) {
    if (!key || !doc.has_picture()) return {};
    return tiles_with_plain_near(*doc.edit_layer, box);
}

void cover_plain_near_mark(Document& doc, const PixelRect& box, uint32_t block_size,
                           const StrokeKey* key) {
    if (!key || !doc.has_picture()) return;
    const auto s = uint32_t(usable_block_size(block_size));
    // The stroke's mosaic of the box was made first, so the stroke is the box's.
    if (!doc.protected_stroke || doc.protected_stroke->key != *key ||
        doc.protected_stroke->block_size != s) {
        protected_stroke_over(doc, box, {}, s, *key);
    }
    ProtectedStroke& stroke = *doc.protected_stroke;
    const PixelRect changed =
        cover_plain_near(*doc.edit_layer, box, protected_mark(kProtectedCover, stroke.tag),
                         [&](uint32_t x, uint32_t y, uint8_t* pixel) {
                             const std::array<uint8_t, 4> colour =
                                 protected_block_colour(*key, x / s, y / s, s, stroke.palette);
                             std::memcpy(pixel, colour.data(), 4);
                         });
    stroke.bounds = united(stroke.bounds, changed);
    stroke.tiles.add(doc.edit_layer->grid(), changed);
    note_layer_written(doc, changed);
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

    // The row's pixels of the disc (x - cx)^2 + (y - cy)^2 <= r^2 form one run.
    struct Run {
        int32_t xa, xb;
    };
    std::vector<Run> runs(size_t(box.y1 - box.y0));
    std::vector<PixelRect> marked;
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
        if (key && xa < xb) marked.push_back({xa, y, xb, y + 1});
    }

    PixelRect written;
    if (const std::optional<MarkPixels> result = mosaic_of(doc, box, block_size, key, marked)) {
        EditLayer& layer = *doc.edit_layer;
        // Every tile the runs touch is made writable first, where memory can run out before
        // anything changed; the writes then only copy bytes. Keeping the box's tiles for a
        // rollback instead would copy each of them once per dab.
        const TileGrid grid = layer.grid();
        std::vector<size_t> tiles = tiles_covered_near_mark(doc, box, key);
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
        cover_plain_near_mark(doc, box, block_size, key);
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
    const int32_t s = usable_block_size(block_size);
    if (!key && blocks_near_protected(layer, box, s).empty()) {
        // A plain rectangle that no protected mark is near goes from the mosaic's blocks
        // straight into the tiles, on the threads that write them: a rectangle over a whole
        // picture never makes (and zeroes) a picture of its size on one thread first.
        const MosaicBlocks blocks = mosaic_blocks(source, box.x0, box.y0, box.x1, box.y1, s);
        if (blocks.width() == uint32_t(box.width()) && blocks.height() == uint32_t(box.height())) {
            WriteMarks marks;
            marks.mark = kPlainMark;
            marks.plain_block = plain_block_scale(source.width, source.height, box, s);
            write_or_keep(layer, box, [&] {
                layer.fill_rect(
                    box,
                    [&](const PixelRect& part, uint8_t* out, size_t stride) {
                        blocks.write(uint32_t(part.x0 - box.x0), uint32_t(part.y0 - box.y0),
                                     uint32_t(part.x1 - box.x0), uint32_t(part.y1 - box.y0), out,
                                     stride);
                    },
                    marks);
            });
            written = box;
            note_layer_written(doc, written);
        }
    } else if (key) {
        // The protected rectangle, likewise from its blocks' colours straight into the tiles.
        const ProtectedStroke& stroke = protected_stroke_over(doc, box, {}, uint32_t(s), *key);
        WriteMarks marks;
        marks.mark = protected_mark(kProtectedMark, stroke.tag);
        write_or_keep(layer, with_covered(doc, box, key), [&] {
            cover_plain_near_mark(doc, box, block_size, key);
            layer.fill_rect(
                box,
                [&](const PixelRect& part, uint8_t* out, size_t stride) {
                    fill_protected_blocks(out, stride, part, uint32_t(s), *key, stroke.palette);
                },
                marks);
        });
        written = box;
        note_layer_written(doc, written);
    } else if (const std::optional<MarkPixels> result = mosaic_of(doc, box, block_size, key)) {
        write_or_keep(layer, with_covered(doc, box, key), [&] {
            cover_plain_near_mark(doc, box, block_size, key);
            layer.write_rect(box, result->colours.pixels.data(), size_t(result->colours.width) * 4,
                             result->from(box, box.x0, box.y0));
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

    // The rows of the inside.
    std::vector<PixelRect> spans;
    std::vector<float> crossings;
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
            const int32_t xt = std::min(saturate_to_int32(std::floor(crossings[k + 1])), w - 1);
            // Crossings lie between the outline's own extremes, so the run stays inside the box;
            // the clamp only guards the copy.
            const int32_t xa = std::max(xs, x0);
            const int32_t xb = std::min(xt, xe) + 1;
            if (xs > xt || xb <= xa) continue;
            spans.push_back({xa, y, xb, y + 1});
        }
    }
    if (spans.empty()) {
        record_change(doc, {});
        return;
    }

    PixelRect written;
    if (const std::optional<MarkPixels> result = mosaic_of(doc, box, block_size, key, spans)) {
        EditLayer& layer = *doc.edit_layer;
        write_or_keep(layer, with_covered(doc, box, key), [&] {
            cover_plain_near_mark(doc, box, block_size, key);
            for (const PixelRect& span : spans) {
                write_span(layer, *result, box, span.y0, span.x0, span.x1);
                written = united(written, span);
            }
        });
        note_layer_written(doc, written);
    }
    record_change(doc, written);
}

}  // namespace pixveil
