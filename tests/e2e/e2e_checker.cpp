// Checks the files that the end-to-end run saved through the real program against an
// independent computation of the edits that the run made.
//
// The driver writes a plan: the source picture (as raw RGBA bytes decoded by ImageMagick, so the
// program's own decoder is not the judge of its own output), the tool settings, the finished
// strokes in pixel coordinates, and one line per saved file saying how many of the strokes it
// must contain. The expected edit layer is rebuilt here from the rules of the three tools, using
// only mosaic_region and compose_layers of pixveil_core; the region masks and the stroke order
// are this file's own, and an undone stroke is simply left out of the count.
//
// Plan lines (whitespace separated):
//   source <raw rgba path> <width> <height> <opened file's path>
//   mosaic <block size>
//   brush <radius>
//   stroke brush <x> <y> [<x> <y> ...]      dab centres in the order they were stamped; the
//                                           path between consecutive ones is covered too
//   stroke rect <x0> <y0> <x1> <y1>         first and last corner pixel
//   stroke free <x> <y> [<x> <y> ...]       outline points in drawing order
//   png <saved path> <raw rgba path> <strokes>
//   webp <saved path> <raw rgba path> <strokes>
//   jpeg <saved path> <strokes>
//   untouched <x0> <y0> <x1> <y1>           an area no stroke may have changed
//   reopened <saved path> <digest> [<raw rgba path>]
//                                           the saved file opened again through the window:
//                                           the program then held pixels of this digest
//                                           (picture_digest.h), which must be those of the
//                                           file as the program's open reads it and, with a
//                                           raw path, as ImageMagick decodes it
//   screen <raw rgba path> <width> <height> <x> <y> <strokes> [outline <stroke>]
//          [ring <x> <y> <radius>]          a screenshot showing the picture at scale 1 with its
//                                           top-left pixel at (x, y); with "outline", the
//                                           dotted preview of that free-form stroke is on it;
//                                           with "ring", the brush ring around pixel (x, y)
//
// Prints one line per check and exits with 1 when any check failed.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editing/layers.h"
#include "editing/mosaic.h"
#include "editing/rgba_image.h"
#include "fileio/image_codec.h"
#include "fileio/open_image.h"
#include "picture_digest.h"

namespace {

using pixveil::RgbaImage;

enum class StrokeKind { Brush, Rect, Free };

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

struct Stroke {
    StrokeKind kind = StrokeKind::Brush;
    std::vector<Point> points;
};

struct SavedFile {
    std::string format;  // "png", "webp" or "jpeg"
    std::string path;
    std::string raw_path;  // ImageMagick's decoding of `path` (png and webp)
    size_t strokes = 0;
};

struct Plan {
    std::string source_raw;
    std::string source_png;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t mosaic_size = 12;
    int32_t brush_size = 30;
    std::vector<Stroke> strokes;
    std::vector<SavedFile> saved;
    std::vector<std::array<int32_t, 4>> untouched;
    struct Reopened {
        std::string path;
        std::string digest;    // of the picture the program held after opening `path`
        std::string raw_path;  // ImageMagick's decoding of `path`, or empty
    };
    std::vector<Reopened> reopened;
    struct Screen {
        std::string raw_path;
        uint32_t width = 0, height = 0;
        int32_t x = 0, y = 0;
        size_t strokes = 0;
        std::optional<size_t> outline;  // index of the free-form stroke being previewed
        std::optional<std::array<int32_t, 3>> ring;  // brush ring: centre pixel and radius
    };
    std::vector<Screen> screens;
};

int g_failures = 0;

void report(bool ok, const std::string& what, const std::string& detail = {}) {
    std::cout << (ok ? "ok   " : "FAIL ") << what;
    if (!detail.empty()) std::cout << ": " << detail;
    std::cout << '\n';
    if (!ok) ++g_failures;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool parse_plan(const std::string& path, Plan& plan) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "cannot read the plan " << path << '\n';
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#') continue;
        if (key == "source") {
            words >> plan.source_raw >> plan.width >> plan.height >> plan.source_png;
        } else if (key == "mosaic") {
            words >> plan.mosaic_size;
        } else if (key == "brush") {
            words >> plan.brush_size;
        } else if (key == "stroke") {
            std::string kind;
            words >> kind;
            Stroke stroke;
            if (kind != "brush" && kind != "rect" && kind != "free") {
                std::cerr << "unknown stroke kind: " << line << '\n';
                return false;
            }
            stroke.kind = kind == "brush"  ? StrokeKind::Brush
                          : kind == "rect" ? StrokeKind::Rect
                                           : StrokeKind::Free;
            Point p;
            while (words >> p.x >> p.y)
                stroke.points.push_back(p);
            plan.strokes.push_back(stroke);
        } else if (key == "png" || key == "webp") {
            SavedFile file{key, {}, {}, 0};
            words >> file.path >> file.raw_path >> file.strokes;
            plan.saved.push_back(file);
        } else if (key == "jpeg") {
            SavedFile file{key, {}, {}, 0};
            words >> file.path >> file.strokes;
            plan.saved.push_back(file);
        } else if (key == "screen") {
            Plan::Screen screen;
            words >> screen.raw_path >> screen.width >> screen.height >> screen.x >> screen.y >>
                screen.strokes;
            std::string word;
            while (words >> word) {
                if (word == "outline") {
                    size_t index = 0;
                    words >> index;
                    screen.outline = index;
                } else if (word == "ring") {
                    std::array<int32_t, 3> ring{};
                    words >> ring[0] >> ring[1] >> ring[2];
                    screen.ring = ring;
                }
            }
            plan.screens.push_back(screen);
        } else if (key == "reopened") {
            Plan::Reopened file;
            words >> file.path >> file.digest >> file.raw_path;
            plan.reopened.push_back(file);
        } else if (key == "untouched") {
            std::array<int32_t, 4> r{};
            words >> r[0] >> r[1] >> r[2] >> r[3];
            plan.untouched.push_back(r);
        } else {
            std::cerr << "unknown plan line: " << line << '\n';
            return false;
        }
    }
    return plan.width > 0 && plan.height > 0;
}

// ---- The edits, rebuilt from the tools' rules ---------------------------------------------

// Copies the mosaic of [x0, x1) x [y0, y1) into `layer` where `inside(x, y)` holds.
template <typename Inside>
void write_mosaic(const RgbaImage& source, RgbaImage& layer, int32_t block, int32_t x0, int32_t y0,
                  int32_t x1, int32_t y1, Inside inside) {
    RgbaImage m = pixveil::mosaic_region(source, x0, y0, x1, y1, block);
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            if (!inside(x, y)) continue;
            const uint8_t* from = &m.pixels[m.offset(uint32_t(x - x0), uint32_t(y - y0))];
            std::copy(from, from + 4, &layer.pixels[layer.offset(uint32_t(x), uint32_t(y))]);
        }
    }
}

// One dab: the disc of radius r around the centre, boundary included, clipped to the picture.
void stamp_disc(const RgbaImage& source, RgbaImage& layer, int32_t block, int32_t r, Point c) {
    const int32_t w = int32_t(source.width), h = int32_t(source.height);
    int32_t x0 = std::max(c.x - r, 0), x1 = std::min(c.x + r + 1, w);
    int32_t y0 = std::max(c.y - r, 0), y1 = std::min(c.y + r + 1, h);
    if (x1 <= x0 || y1 <= y0) return;
    write_mosaic(source, layer, block, x0, y0, x1, y1, [&](int32_t x, int32_t y) {
        int64_t dx = x - c.x, dy = y - c.y;
        return dx * dx + dy * dy <= int64_t(r) * r;
    });
}

// Whether pixel (x, y) lies within r of the segment from a to b, boundary included.
bool near_segment(Point a, Point b, int64_t r, int64_t x, int64_t y) {
    const int64_t dx = b.x - a.x, dy = b.y - a.y, ex = x - a.x, ey = y - a.y;
    const int64_t length2 = dx * dx + dy * dy, along = ex * dx + ey * dy;
    if (along <= 0) return ex * ex + ey * ey <= r * r;
    if (along >= length2) return (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y) <= r * r;
    const int64_t across = ex * dy - ey * dx;
    return across * across <= r * r * length2;
}

// The path between two dabs of a stroke: the pixels within r of the segment that neither end's
// disc holds. They are grouped into square cells of whole blocks (the smallest multiple of the
// block size that is at least max(4r, 128), cells starting at multiples of it), and each cell's
// pixels get the mosaic of their own bounding box.
void cover_gap(const RgbaImage& source, RgbaImage& layer, int32_t block, int32_t r, Point a,
               Point b) {
    const int32_t w = int32_t(source.width), h = int32_t(source.height);
    auto in_gap = [&](int32_t x, int32_t y) {
        return near_segment(a, b, r, x, y) && !near_segment(a, a, r, x, y) &&
               !near_segment(b, b, r, x, y);
    };
    const int32_t cell = block * ((std::max(4 * r, 128) + block - 1) / block);
    const int32_t x0 = std::max(std::min(a.x, b.x) - r, 0),
                  x1 = std::min(std::max(a.x, b.x) + r + 1, w);
    const int32_t y0 = std::max(std::min(a.y, b.y) - r, 0),
                  y1 = std::min(std::max(a.y, b.y) + r + 1, h);
    for (int32_t cy = (y0 / cell) * cell; cy < y1; cy += cell) {
        for (int32_t cx = (x0 / cell) * cell; cx < x1; cx += cell) {
            int32_t bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
            for (int32_t y = std::max(cy, y0); y < std::min(cy + cell, y1); ++y) {
                for (int32_t x = std::max(cx, x0); x < std::min(cx + cell, x1); ++x) {
                    if (!in_gap(x, y)) continue;
                    bx0 = std::min(bx0, x), bx1 = std::max(bx1, x + 1);
                    by0 = std::min(by0, y), by1 = std::max(by1, y + 1);
                }
            }
            if (bx1 <= bx0) continue;
            write_mosaic(source, layer, block, bx0, by0, bx1, by1,
                         [&](int32_t x, int32_t y) { return in_gap(x, y); });
        }
    }
}

// The rectangle between two corner pixels as grid points: the far column and row stay out.
void fill_rect(const RgbaImage& source, RgbaImage& layer, int32_t block, Point a, Point b) {
    int32_t x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    int32_t y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    if (x1 <= x0 || y1 <= y0) return;
    write_mosaic(source, layer, block, x0, y0, x1, y1, [](int32_t, int32_t) { return true; });
}

// Whether pixel (x, y) lies inside the closed outline by the even-odd rule, sampled at the
// integer point: crossings of row y in single precision, paired left to right, both ends of a
// pair included after rounding inward.
std::vector<std::pair<int32_t, int32_t>> outline_spans(const std::vector<Point>& pts, int32_t y) {
    std::vector<float> xs;
    const size_t n = pts.size();
    for (size_t k = 0; k < n; ++k) {
        Point a = pts[k], b = pts[(k + 1) % n];
        if (!((a.y <= y && y < b.y) || (b.y <= y && y < a.y))) continue;
        float dx = float(b.x) - float(a.x);
        float t = (float(y) - float(a.y)) / (float(b.y) - float(a.y));
        xs.push_back(dx * t + float(a.x));
    }
    std::sort(xs.begin(), xs.end());
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        spans.emplace_back(int32_t(std::ceil(xs[i])), int32_t(std::floor(xs[i + 1])));
    }
    return spans;
}

void fill_outline(const RgbaImage& source, RgbaImage& layer, int32_t block,
                  const std::vector<Point>& pts) {
    if (pts.size() < 3) return;
    const int32_t w = int32_t(source.width), h = int32_t(source.height);
    int32_t minx = pts[0].x, maxx = pts[0].x, miny = pts[0].y, maxy = pts[0].y;
    for (Point p : pts) {
        minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    }
    int32_t x0 = std::max(minx, 0), xe = std::min(maxx, w - 1);
    int32_t y0 = std::max(miny, 0), ye = std::min(maxy, h - 1);
    if (xe < x0 || ye < y0) return;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> rows;
    for (int32_t y = y0; y <= ye; ++y)
        rows.push_back(outline_spans(pts, y));
    write_mosaic(source, layer, block, x0, y0, xe + 1, ye + 1, [&](int32_t x, int32_t y) {
        for (auto [a, b] : rows[size_t(y - y0)]) {
            if (std::max(a, 0) <= x && x <= std::min(b, w - 1)) return true;
        }
        return false;
    });
}

// The composed picture after the first `count` strokes.
RgbaImage expected_picture(const Plan& plan, const RgbaImage& source, size_t count) {
    RgbaImage layer = pixveil::make_blank_image(source.width, source.height);
    for (size_t i = 0; i < count && i < plan.strokes.size(); ++i) {
        const Stroke& s = plan.strokes[i];
        switch (s.kind) {
            case StrokeKind::Brush:
                for (size_t k = 0; k < s.points.size(); ++k) {
                    if (k > 0) {
                        cover_gap(source, layer, plan.mosaic_size, plan.brush_size, s.points[k - 1],
                                  s.points[k]);
                    }
                    stamp_disc(source, layer, plan.mosaic_size, plan.brush_size, s.points[k]);
                }
                break;
            case StrokeKind::Rect:
                if (s.points.size() == 2) {
                    fill_rect(source, layer, plan.mosaic_size, s.points[0], s.points[1]);
                }
                break;
            case StrokeKind::Free:
                fill_outline(source, layer, plan.mosaic_size, s.points);
                break;
        }
    }
    return pixveil::compose_layers(source, &layer);
}

// ---- Comparisons --------------------------------------------------------------------------

std::string first_difference(const RgbaImage& want, const RgbaImage& got) {
    if (want.width != got.width || want.height != got.height ||
        got.pixels.size() != want.pixels.size()) {
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) +
               ", expected " + std::to_string(want.width) + "x" + std::to_string(want.height);
    }
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < want.pixels.size(); i += 4) {
        if (!std::equal(&want.pixels[i], &want.pixels[i] + 4, &got.pixels[i])) {
            if (differing++ == 0) first = i / 4;
        }
    }
    if (differing == 0) return {};
    uint32_t x = uint32_t(first % want.width), y = uint32_t(first / want.width);
    const uint8_t* a = &want.pixels[first * 4];
    const uint8_t* b = &got.pixels[first * 4];
    char text[200];
    std::snprintf(text, sizeof text,
                  "%zu pixels differ, first at (%u, %u): got %u,%u,%u,%u expected %u,%u,%u,%u",
                  differing, x, y, b[0], b[1], b[2], b[3], a[0], a[1], a[2], a[3]);
    return text;
}

RgbaImage read_raw(const std::string& path, uint32_t width, uint32_t height) {
    return RgbaImage{width, height, read_bytes(path)};
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> bytes;  // length, type, data and CRC
};

// Splits a PNG stream into its chunks; empty when the signature is missing or a chunk is cut.
std::vector<Chunk> png_chunks(const std::vector<uint8_t>& b) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<Chunk> out;
    if (b.size() < 8 || !std::equal(sig, sig + 8, b.begin())) return {};
    size_t pos = 8;
    while (pos + 12 <= b.size()) {
        uint64_t n = (uint64_t(b[pos]) << 24) | (uint64_t(b[pos + 1]) << 16) |
                     (uint64_t(b[pos + 2]) << 8) | b[pos + 3];
        if (pos + 12 + n > b.size()) return {};
        out.push_back(
            {std::string(b.begin() + long(pos) + 4, b.begin() + long(pos) + 8),
             std::vector<uint8_t>(b.begin() + long(pos), b.begin() + long(pos + 12 + n))});
        pos += size_t(12 + n);
    }
    return out;
}

// The chunks of metadata that a PNG file may hold.
bool metadata_type(const std::string& t) {
    for (const char* k :
         {"gAMA", "sRGB", "cHRM", "cICP", "iCCP", "eXIf", "pHYs", "tEXt", "iTXt", "zTXt", "tIME"}) {
        if (t == k) return true;
    }
    return false;
}

// The ones a saved file keeps by default: the colour description and the density, which the
// program writes again from the same values (an iCCP chunk it compresses anew, so it is not
// compared here; the fixture has none).
bool kept_type(const std::string& t) {
    for (const char* k : {"gAMA", "sRGB", "cHRM", "cICP", "pHYs"}) {
        if (t == k) return true;
    }
    return false;
}

// The saved PNG: IHDR for 8-bit RGBA, then exactly the opened file's colour and density chunks
// in their order and byte for byte (none when the opened file was not a PNG file), and no other
// metadata (its text chunk stays behind), then the image data and the end chunk.
void check_png_structure(const std::string& saved, const std::string& original) {
    std::vector<Chunk> in = png_chunks(read_bytes(original));
    std::vector<Chunk> out = png_chunks(read_bytes(saved));
    if (out.empty() || out.front().type != "IHDR" || out.back().type != "IEND") {
        report(false, saved + " is a PNG stream", "signature, IHDR or IEND missing");
        return;
    }
    const std::vector<uint8_t>& ihdr = out.front().bytes;
    report(ihdr.size() == 25 && ihdr[16] == 8 && ihdr[17] == 6, saved + " is 8-bit RGBA",
           ihdr.size() == 25 ? "bit depth " + std::to_string(ihdr[16]) + ", colour type " +
                                   std::to_string(ihdr[17])
                             : "bad IHDR");

    std::vector<const Chunk*> want;
    for (const Chunk& c : in) {
        if (kept_type(c.type)) want.push_back(&c);
    }
    size_t first_idat = 0;
    while (first_idat < out.size() && out[first_idat].type != "IDAT")
        ++first_idat;
    std::vector<const Chunk*> before;
    for (size_t i = 1; i < first_idat; ++i)
        before.push_back(&out[i]);
    bool same = before.size() == want.size();
    for (size_t i = 0; same && i < want.size(); ++i)
        same = before[i]->bytes == want[i]->bytes;
    std::string got_types;
    for (const Chunk* c : before)
        got_types += c->type + " ";
    std::string want_types;
    for (const Chunk* c : want)
        want_types += c->type + " ";
    // An opened file without such chunks (a JPEG file, say) gives a saved PNG without any.
    report(same, saved + " carries exactly the opened file's colour and density before IDAT",
           "found [" + got_types + "] expected [" + want_types + "]");
    size_t kept_after = 0;
    for (size_t i = first_idat; i < out.size(); ++i)
        kept_after += metadata_type(out[i].type);
    report(kept_after == 0, saved + " has no metadata after the image data",
           std::to_string(kept_after) + " kept chunks after IDAT");
}

// The quantisation tables of the JPEG standard (Annex K), in natural order, and the order in
// which a file stores the 64 values.
constexpr uint8_t kLuminanceTable[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint8_t kChrominanceTable[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A table as stored at the usual 1..100 quality scale: 50 keeps the standard's values, higher
// qualities scale them down.
std::vector<uint8_t> stored_table(const uint8_t* natural, int quality) {
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::vector<uint8_t> out(64);
    for (int i = 0; i < 64; ++i) {
        out[size_t(i)] = uint8_t(std::clamp((natural[kZigzag[i]] * scale + 50) / 100, 1, 255));
    }
    return out;
}

// The JPEG frame: 8-bit samples, the picture's size, three components (the alpha byte is
// dropped), and the two quantisation tables of quality 75.
void check_jpeg_frame(const std::vector<uint8_t>& b, const Plan& plan, const std::string& label) {
    std::vector<std::vector<uint8_t>> tables(4);
    int precision = -1, components = -1;
    uint32_t width = 0, height = 0;
    size_t pos = 2;
    while (pos + 4 <= b.size() && b[pos] == 0xFF) {
        const uint8_t marker = b[pos + 1];
        const size_t length = (size_t(b[pos + 2]) << 8) | b[pos + 3];
        if (marker == 0xDA || pos + 2 + length > b.size()) break;  // the scan: headers are over
        const uint8_t* seg = &b[pos + 4];
        if (marker == 0xDB) {
            for (size_t at = 0; at + 65 <= length - 2;) {
                const uint8_t id = seg[at] & 0x0F, bits16 = seg[at] >> 4;
                if (bits16 || id > 3) break;
                tables[id].assign(seg + at + 1, seg + at + 65);
                at += 65;
            }
        } else if (marker == 0xC0 || marker == 0xC1) {
            precision = seg[0];
            height = (uint32_t(seg[1]) << 8) | seg[2];
            width = (uint32_t(seg[3]) << 8) | seg[4];
            components = seg[5];
        }
        pos += 2 + length;
    }
    report(precision == 8 && width == plan.width && height == plan.height && components == 3,
           label + " is an 8-bit, 3-component frame of the picture's size",
           std::to_string(width) + "x" + std::to_string(height) + ", " +
               std::to_string(components) + " components, precision " + std::to_string(precision));
    report(tables[0] == stored_table(kLuminanceTable, 75) &&
               tables[1] == stored_table(kChrominanceTable, 75),
           label + " uses the quantisation tables of quality 75",
           tables[0].empty()
               ? "no luminance table"
               : "first luminance value " + std::to_string(tables[0][0]) + ", expected " +
                     std::to_string(stored_table(kLuminanceTable, 75)[0]));
}

void check_saved(const Plan& plan, const RgbaImage& source, const SavedFile& file) {
    RgbaImage want = expected_picture(plan, source, file.strokes);
    std::string label = file.path + " (" + std::to_string(file.strokes) + " strokes)";
    std::vector<uint8_t> bytes = read_bytes(file.path);
    if (bytes.empty()) {
        report(false, label + " exists");
        return;
    }
    if (file.format == "png") {
        std::string diff = first_difference(want, read_raw(file.raw_path, plan.width, plan.height));
        report(diff.empty(), label + " pixels equal the expected edit", diff);
        check_png_structure(file.path, plan.source_png);
    } else if (file.format == "webp") {
        // The picture's chunk comes first, or after the extended header and its metadata (the
        // density of the opened file).
        bool lossless = false;
        if (bytes.size() > 16 && std::string(bytes.begin() + 8, bytes.begin() + 12) == "WEBP") {
            for (size_t at = 12; at + 8 <= bytes.size();) {
                const std::string fourcc(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
                const size_t size = size_t(bytes[at + 4]) | size_t(bytes[at + 5]) << 8 |
                                    size_t(bytes[at + 6]) << 16 | size_t(bytes[at + 7]) << 24;
                if (fourcc == "VP8L") lossless = true;
                if (fourcc == "VP8L" || fourcc == "VP8 ") break;
                at += 8 + size + (size & 1);
            }
        }
        report(lossless, label + " is lossless WebP");
        std::string diff = first_difference(want, read_raw(file.raw_path, plan.width, plan.height));
        report(diff.empty(), label + " pixels equal the expected edit", diff);
    } else {
        report(bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8, label + " is JPEG");
        check_jpeg_frame(bytes, plan, label);
        // The same picture through the same encoder at quality 75 must decode to the same
        // pixels: together with the tables above, that pins the pixels without a tolerance.
        std::string error;
        std::vector<uint8_t> reference;
        bool encoded = pixveil::encode_image(want, "jpg", reference, error);
        auto got = pixveil::decode_image(bytes, "jpg", error);
        auto expect = encoded ? pixveil::decode_image(reference, "jpg", error) : std::nullopt;
        if (!got || !expect) {
            report(false, label + " decodes", error);
            return;
        }
        std::string diff = first_difference(*expect, *got);
        report(diff.empty(), label + " equals the expected edit encoded at quality 75", diff);
    }
}

// A saved file opened again through the window: what the program held is the file's picture.
void check_reopened(const Plan& plan) {
    for (const Plan::Reopened& file : plan.reopened) {
        const std::string label = file.path + " reopened through the window";
        const pixveil::OpenResult result = pixveil::read_picture_file(file.path);
        if (const auto* failure = std::get_if<pixveil::OpenFailure>(&result)) {
            report(false, label + ": the file opens", failure->description);
            continue;
        }
        const RgbaImage& decoded = std::get<pixveil::OpenedPicture>(result).picture;
        const std::string digest = pixveil::test::picture_digest(decoded);
        report(digest == file.digest, label + " holds the file's decoded pixels",
               "digest " + file.digest + ", the file's " + digest);
        if (!file.raw_path.empty()) {
            const std::string diff =
                first_difference(read_raw(file.raw_path, plan.width, plan.height), decoded);
            report(diff.empty(), label + ": the program decodes it as ImageMagick does", diff);
        }
    }
}

// Every pixel of `area` in the final saved PNG equals the source: the strokes stayed where
// they were drawn.
void check_untouched(const Plan& plan, const RgbaImage& source) {
    for (const SavedFile& file : plan.saved) {
        if (file.format != "png") continue;
        RgbaImage got = read_raw(file.raw_path, plan.width, plan.height);
        if (got.pixels.size() != source.pixels.size()) continue;
        for (auto [x0, y0, x1, y1] : plan.untouched) {
            size_t changed = 0;
            for (int32_t y = y0; y < y1; ++y) {
                for (int32_t x = x0; x < x1; ++x) {
                    size_t o = source.offset(uint32_t(x), uint32_t(y));
                    changed +=
                        !std::equal(&source.pixels[o], &source.pixels[o] + 4, &got.pixels[o]);
                }
            }
            report(changed == 0,
                   file.path + " leaves [" + std::to_string(x0) + "," + std::to_string(x1) + ")x[" +
                       std::to_string(y0) + "," + std::to_string(y1) + ") unchanged",
                   std::to_string(changed) + " pixels changed");
        }
    }
}

// The rectangle stroke's area in the last saved PNG is exactly mosaic_region of that area: a
// check that needs nothing but the mosaic filter.
void check_rect_area(const Plan& plan, const RgbaImage& source) {
    for (const SavedFile& file : plan.saved) {
        if (file.format != "png") continue;
        size_t n = std::min(file.strokes, plan.strokes.size());
        for (size_t i = 0; i < n; ++i) {
            const Stroke& s = plan.strokes[i];
            if (s.kind != StrokeKind::Rect || s.points.size() != 2) continue;
            int32_t x0 = std::min(s.points[0].x, s.points[1].x);
            int32_t x1 = std::max(s.points[0].x, s.points[1].x);
            int32_t y0 = std::min(s.points[0].y, s.points[1].y);
            int32_t y1 = std::max(s.points[0].y, s.points[1].y);
            RgbaImage m = pixveil::mosaic_region(source, x0, y0, x1, y1, plan.mosaic_size);
            RgbaImage got = read_raw(file.raw_path, plan.width, plan.height);
            RgbaImage cut{uint32_t(x1 - x0), uint32_t(y1 - y0), {}};
            if (got.pixels.size() != source.pixels.size()) continue;
            for (int32_t y = y0; y < y1; ++y) {
                const uint8_t* row = &got.pixels[got.offset(uint32_t(x0), uint32_t(y))];
                cut.pixels.insert(cut.pixels.end(), row, row + size_t(x1 - x0) * 4);
            }
            std::string diff = first_difference(m, cut);
            report(diff.empty(),
                   file.path + " rectangle [" + std::to_string(x0) + "," + std::to_string(x1) +
                       ")x[" + std::to_string(y0) + "," + std::to_string(y1) +
                       ") is mosaic_region of its area",
                   diff);
        }
    }
}

// Distance from point (px, py) to the segment a-b, in pixels.
double distance_to_segment(double px, double py, Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    double ex = a.x + t * dx - px, ey = a.y + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// What the window showed: at scale 1 every screen pixel of the picture is exactly one composed
// pixel, so a stale or misplaced part of the display texture shows as a difference. Pixels
// near a dotted preview are left out; the preview's dots must be red on the outline's corners.
void check_screens(const Plan& plan, const RgbaImage& source) {
    for (const Plan::Screen& screen : plan.screens) {
        RgbaImage shot = read_raw(screen.raw_path, screen.width, screen.height);
        const std::string label =
            screen.raw_path + " (" + std::to_string(screen.strokes) + " strokes on screen)";
        if (shot.pixels.size() != size_t(screen.width) * screen.height * 4 || screen.x < 0 ||
            screen.y < 0 || screen.x + int64_t(plan.width) > screen.width ||
            screen.y + int64_t(plan.height) > screen.height) {
            report(false, label + " holds the whole picture");
            continue;
        }
        RgbaImage want = expected_picture(plan, source, screen.strokes);
        const std::vector<Point>* outline = nullptr;
        if (screen.outline && *screen.outline < plan.strokes.size()) {
            outline = &plan.strokes[*screen.outline].points;
        }
        size_t compared = 0, differing = 0;
        std::string first;
        for (uint32_t y = 0; y < plan.height; ++y) {
            for (uint32_t x = 0; x < plan.width; ++x) {
                if (outline) {
                    // Dots of radius 3 centred on pixel corners: stay 5 pixels away.
                    bool near = false;
                    for (size_t k = 0; k < outline->size() && !near; ++k) {
                        near = distance_to_segment(x + 0.5, y + 0.5, (*outline)[k],
                                                   (*outline)[(k + 1) % outline->size()]) < 5.0;
                    }
                    if (near) continue;
                }
                if (screen.ring) {
                    // A ring of line width 2 centred on a pixel corner: stay 4 pixels away.
                    auto [cx, cy, r] = *screen.ring;
                    double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                    if (std::abs(d - r) < 4.0) continue;
                }
                ++compared;
                const uint8_t* a = &want.pixels[want.offset(x, y)];
                const uint8_t* b =
                    &shot.pixels[shot.offset(uint32_t(screen.x) + x, uint32_t(screen.y) + y)];
                if (!std::equal(a, a + 3, b)) {
                    if (differing++ == 0) {
                        char text[160];
                        std::snprintf(text, sizeof text,
                                      "first at pixel (%u, %u): shown %u,%u,%u expected %u,%u,%u",
                                      x, y, b[0], b[1], b[2], a[0], a[1], a[2]);
                        first = text;
                    }
                }
            }
        }
        report(differing == 0 && compared > 0, label + " shows the composed picture",
               std::to_string(differing) + " of " + std::to_string(compared) + " pixels differ" +
                   (first.empty() ? "" : ", " + first));
        if (screen.ring) {
            // The four pixels where the ring crosses the axes lie wholly inside its line.
            auto [cx, cy, r] = *screen.ring;
            const int32_t at[4][2] = {
                {cx + r - 1, cy}, {cx - r, cy}, {cx, cy + r - 1}, {cx, cy - r}};
            size_t reddish = 0;
            for (auto [px, py] : at) {
                const uint8_t* b =
                    &shot.pixels[shot.offset(uint32_t(screen.x + px), uint32_t(screen.y + py))];
                reddish += b[0] >= 200 && b[1] <= 60 && b[2] <= 60;
            }
            report(reddish == 4,
                   label + " draws the brush ring of radius " + std::to_string(r) + " in red",
                   std::to_string(reddish) + " of 4 points on it are red");
        }
        if (!outline) continue;
        size_t red = 0;
        for (Point p : *outline) {
            const uint8_t* b =
                &shot.pixels[shot.offset(uint32_t(screen.x + p.x), uint32_t(screen.y + p.y))];
            red += b[0] >= 200 && b[1] <= 60 && b[2] <= 60;
        }
        report(red == outline->size(), label + " has a red dot on every outline corner",
               std::to_string(red) + " of " + std::to_string(outline->size()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <plan file>\n";
        return 2;
    }
    Plan plan;
    if (!parse_plan(argv[1], plan)) return 2;
    RgbaImage source = read_raw(plan.source_raw, plan.width, plan.height);
    if (source.pixels.size() != size_t(plan.width) * plan.height * 4) {
        std::cerr << "the source's raw bytes do not match " << plan.width << "x" << plan.height
                  << '\n';
        return 2;
    }
    for (const SavedFile& file : plan.saved)
        check_saved(plan, source, file);
    check_rect_area(plan, source);
    check_untouched(plan, source);
    check_reopened(plan);
    check_screens(plan, source);
    std::cout << (g_failures == 0 ? "all checks passed\n" : "some checks failed\n");
    return g_failures == 0 ? 0 : 1;
}
