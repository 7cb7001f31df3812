// The path of a brush stroke between two frames; see brush_path.h.
//
// The capsule around a segment is convex, so each of its rows is one run of pixels. The run is
// estimated in floating point and then settled pixel by pixel with an exact integer test, so
// pixels exactly at distance r are always included. The pixels of the two end discs are taken
// out (the earlier dab wrote one, the dab that follows writes the other); what remains is
// mosaicked in square cells of whole blocks, each cell with one call of the filter over the box
// of its own pixels; every run written is reported on its own.
#include "editing/brush_path.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "editing/history.h"
#include "editing/mosaic.h"
#include "editing/regions.h"

namespace pixveil {

namespace {

// Wide enough for every product below: with coordinates and radii within 2^30 in magnitude,
// squared cross products stay below 2^126 and r^2 |b - a|^2 below 2^123.
__extension__ typedef __int128 Wide;

Wide square(Wide v) {
    return v * v;
}

// The segment from a to b with the radius around it.
struct Capsule {
    int64_t ax, ay, bx, by, r;
    int64_t dx, dy;  // b - a
    Wide length2;    // |b - a|^2
};

Capsule make_capsule(PixelPos from, PixelPos to, int64_t r) {
    Capsule c{from.x, from.y, to.x, to.y, r, int64_t(to.x) - from.x, int64_t(to.y) - from.y, 0};
    c.length2 = square(c.dx) + square(c.dy);
    return c;
}

// Whether pixel (x, y) lies within r of the segment, exactly.
bool within(const Capsule& c, int64_t x, int64_t y) {
    const Wide ex = x - c.ax;
    const Wide ey = y - c.ay;
    const Wide r2 = square(c.r);
    // t / length2 is where the nearest point of the segment's line lies along the segment.
    const Wide t = ex * c.dx + ey * c.dy;
    if (t <= 0) return square(ex) + square(ey) <= r2;
    if (t >= c.length2) return square(x - c.bx) + square(y - c.by) <= r2;
    // Between the ends: the distance to the line is |cross| / length.
    const Wide cross = ex * c.dy - ey * c.dx;
    return square(cross) <= r2 * c.length2;
}

// floor(sqrt(n)) for 0 <= n < 2^126.
int64_t integer_sqrt(Wide n) {
    int64_t h = int64_t(std::sqrt(double(n)));
    while (h > 0 && square(h) > n)
        --h;
    while (square(h + 1) <= n)
        ++h;
    return h;
}

// Row y of the disc of radius r around (cx, cy).
PixelRun disc_row(int64_t cx, int64_t cy, int64_t r, int64_t y) {
    const Wide rest = square(r) - square(y - cy);
    if (rest < 0) return {};
    const int64_t h = integer_sqrt(rest);
    return {cx - h, cx + h};
}

PixelRun intersected(const PixelRun& a, const PixelRun& b) {
    return {std::max(a.x0, b.x0), std::min(a.x1, b.x1)};
}

// Up to three runs: a run with two runs taken out of it (each run taken out splits at most one
// piece in two).
struct RowRuns {
    PixelRun runs[3];
    int count = 0;
};

RowRuns without(const PixelRun& run, const PixelRun& out1, const PixelRun& out2) {
    RowRuns pieces;
    if (!run.empty()) pieces.runs[pieces.count++] = run;
    for (const PixelRun& out : {out1, out2}) {
        if (out.empty()) continue;
        RowRuns kept;
        for (int k = 0; k < pieces.count; ++k) {
            const PixelRun& p = pieces.runs[k];
            const PixelRun left{p.x0, std::min(p.x1, out.x0 - 1)};
            const PixelRun right{std::max(p.x0, out.x1 + 1), p.x1};
            if (!left.empty()) kept.runs[kept.count++] = left;
            if (!right.empty()) kept.runs[kept.count++] = right;
        }
        pieces = kept;
    }
    return pieces;
}

// The floating-point estimate of capsule row y: the union of the rows of both end discs and of
// the band between the ends. Empty as lo > hi.
void estimate_row(const Capsule& c, int64_t y, double& lo, double& hi) {
    lo = INFINITY;
    hi = -INFINITY;
    auto add = [&](double a, double b) {
        if (a <= b) lo = std::min(lo, a), hi = std::max(hi, b);
    };
    for (const auto& [cx, cy] : {std::pair{c.ax, c.ay}, std::pair{c.bx, c.by}}) {
        const PixelRun d = disc_row(cx, cy, c.r, y);
        if (!d.empty()) add(double(d.x0), double(d.x1));
    }
    if (c.length2 == 0) return;
    const double ey = double(y - c.ay);
    const double dx = double(c.dx);
    const double dy = double(c.dy);
    const double length2 = double(c.length2);
    double a = -INFINITY;
    double b = INFINITY;
    auto keep_between = [&](double u, double v) {
        a = std::max(a, std::min(u, v));
        b = std::min(b, std::max(u, v));
    };
    // Along the segment: 0 <= (x - ax) dx + ey dy <= length2.
    const Wide along = Wide(y - c.ay) * c.dy;
    if (c.dx != 0) {
        keep_between(double(c.ax) - ey * dy / dx, double(c.ax) + (length2 - ey * dy) / dx);
    } else if (along < 0 || along > c.length2) {
        return;
    }
    // Across it: |(x - ax) dy - ey dx| <= r length.
    const double reach = double(c.r) * std::sqrt(length2);
    if (c.dy != 0) {
        keep_between(double(c.ax) + (ey * dx - reach) / dy, double(c.ax) + (ey * dx + reach) / dy);
    } else if (square(Wide(y - c.ay) * c.dx) > square(c.r) * c.length2) {
        return;
    }
    add(a, b);
}

}  // namespace

// ---- One capsule row

namespace {

PixelRun capsule_row(const Capsule& c, int64_t y) {
    double lo = 0, hi = 0;
    estimate_row(c, y, lo, hi);
    if (!(lo <= hi)) return {};
    // The estimate is off by far less than a pixel; settle both ends exactly, starting a pixel
    // outside it.
    int64_t x0 = int64_t(std::floor(lo)) - 1;
    int64_t x1 = int64_t(std::ceil(hi)) + 1;
    while (x0 <= x1 && !within(c, x0, y))
        ++x0;
    if (x0 > x1) return {};
    while (!within(c, x1, y))
        --x1;
    while (within(c, x0 - 1, y))
        --x0;
    while (within(c, x1 + 1, y))
        ++x1;
    return {x0, x1};
}

}  // namespace

PixelRun capsule_row(PixelPos from, PixelPos to, int64_t r, int64_t y) {
    return capsule_row(make_capsule(from, to, r), y);
}

// ---- The gap between two dabs

namespace {

bool inside_picture(PixelPos p, const RgbaImage& picture) {
    return p.x >= 0 && p.y >= 0 && uint32_t(p.x) < picture.width && uint32_t(p.y) < picture.height;
}

// Writes the mosaic into the pixels within brush_size of the segment from `from` to `to` that
// neither end's disc holds.
void cover_gap(Document& doc, PixelPos from, PixelPos to, uint32_t radius, uint32_t block_size,
               const StrokeKey* key) {
    if (from == to || !doc.source_image || !doc.edit_layer) return;
    const RgbaImage& source = *doc.source_image;
    if (!doc.has_picture()) return;
    EditLayer& layer = *doc.edit_layer;
    // Positions come from the pointer, clamped into the picture; others are left to the dab.
    if (!inside_picture(from, source) || !inside_picture(to, source)) return;
    const int64_t w = source.width;
    const int64_t h = source.height;
    // A radius beyond the picture's extent reaches no pixel that the end discs miss.
    const int64_t r = std::min<int64_t>(radius, w + h);
    const int64_t block = std::clamp<int64_t>(block_size, 1, int64_t(1) << 30);
    const Capsule capsule = make_capsule(from, to, r);
    const PixelRun columns{0, w - 1};

    // The runs of every row, clipped to the picture.
    const int64_t y_first = std::max<int64_t>(std::min(from.y, to.y) - r, 0);
    const int64_t y_last = std::min<int64_t>(std::max(from.y, to.y) + r, h - 1);
    if (y_last < y_first) return;
    std::vector<RowRuns> rows(size_t(y_last - y_first + 1));
    bool any = false;
    for (int64_t y = y_first; y <= y_last; ++y) {
        const PixelRun row = intersected(capsule_row(capsule, y), columns);
        RowRuns& runs = rows[size_t(y - y_first)];
        runs = without(row, disc_row(from.x, from.y, r, y), disc_row(to.x, to.y, r, y));
        any |= runs.count > 0;
    }
    if (!any) return;

    // Square cells of whole blocks, about two brush diameters wide: each block of the gap is
    // mosaicked by exactly one call, and a call's box stays near the pixels it writes.
    const int64_t cell = block * ((std::max<int64_t>(4 * r, 128) + block - 1) / block);
    for (int64_t band = (y_first / cell) * cell; band <= y_last; band += cell) {
        const int64_t band_first = std::max(band, y_first);
        const int64_t band_last = std::min(band + cell - 1, y_last);
        PixelRun band_columns{INT64_MAX, INT64_MIN};
        for (int64_t y = band_first; y <= band_last; ++y) {
            const RowRuns& runs = rows[size_t(y - y_first)];
            for (int k = 0; k < runs.count; ++k) {
                band_columns.x0 = std::min(band_columns.x0, runs.runs[k].x0);
                band_columns.x1 = std::max(band_columns.x1, runs.runs[k].x1);
            }
        }
        if (band_columns.empty()) continue;
        for (int64_t cx = (band_columns.x0 / cell) * cell; cx <= band_columns.x1; cx += cell) {
            const PixelRun cell_columns{cx, cx + cell - 1};
            PixelRect box;
            for (int64_t y = band_first; y <= band_last; ++y) {
                const RowRuns& runs = rows[size_t(y - y_first)];
                for (int k = 0; k < runs.count; ++k) {
                    const PixelRun run = intersected(runs.runs[k], cell_columns);
                    if (run.empty()) continue;
                    box = united(box, PixelRect{int32_t(run.x0), int32_t(y), int32_t(run.x1 + 1),
                                                int32_t(y + 1)});
                }
            }
            if (box.empty()) continue;
            // The same mosaic and protection as the dabs; a box the filter or the protection
            // could not give is left unwritten.
            std::vector<PixelRect> marked;
            if (key) {
                for (int64_t y = box.y0; y < box.y1; ++y) {
                    const RowRuns& runs = rows[size_t(y - y_first)];
                    for (int k = 0; k < runs.count; ++k) {
                        const PixelRun run = intersected(runs.runs[k], cell_columns);
                        if (!run.empty())
                            marked.push_back(
                                {int32_t(run.x0), int32_t(y), int32_t(run.x1 + 1), int32_t(y + 1)});
                    }
                }
            }
            const std::optional<MarkPixels> mosaic =
                stroke_mosaic(doc, box, block_size, key, marked);
            if (!mosaic) continue;
            const RgbaImage& result = mosaic->colours;
            // A protected box first covers the plain pixels near it; their tiles may lie
            // outside the step's kept box, so they are made writable before anything changes.
            make_tiles_writable(layer, tiles_covered_near_mark(doc, box, key));
            cover_plain_near_mark(doc, box, block_size, key);
            for (int64_t y = box.y0; y < box.y1; ++y) {
                const RowRuns& runs = rows[size_t(y - y_first)];
                for (int k = 0; k < runs.count; ++k) {
                    const PixelRun run = intersected(runs.runs[k], cell_columns);
                    if (run.empty()) continue;
                    layer.write_row(uint32_t(run.x0), uint32_t(y),
                                    &result.pixels[result.offset(uint32_t(run.x0 - box.x0),
                                                                 uint32_t(y - box.y0))],
                                    uint32_t(run.x1 - run.x0 + 1),
                                    mosaic->from(box, int32_t(run.x0), int32_t(y)));
                    // Run by run, so that only the tiles the path crosses count as changed.
                    note_layer_written(doc, PixelRect{int32_t(run.x0), int32_t(y),
                                                      int32_t(run.x1 + 1), int32_t(y + 1)});
                }
            }
        }
    }
}

}  // namespace

void apply_brush_segment(Document& doc, PixelPos from, PixelPos to, uint32_t radius,
                         uint32_t block_size, const StrokeKey* key) {
    if (!doc.has_picture()) return;
    // The capsule's bounding box holds the gap and the dab: when memory for a tile runs out
    // half-way, the step leaves the layer as it was before it.
    const int64_t r =
        std::min<int64_t>(radius, int64_t(doc.source_image->width) + doc.source_image->height);
    const auto clamp = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    const PixelRect reach{clamp(std::min(from.x, to.x) - r), clamp(std::min(from.y, to.y) - r),
                          clamp(std::max(from.x, to.x) + r + 1),
                          clamp(std::max(from.y, to.y) + r + 1)};
    write_or_keep(*doc.edit_layer, reach, [&] {
        cover_gap(doc, from, to, radius, block_size, key);
        apply_brush_dab(doc, to, radius, block_size, key);
    });
}

}  // namespace pixveil
