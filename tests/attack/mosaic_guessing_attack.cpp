// The guessing attack on a mosaic of a four-digit number, as someone who knows the font, its
// size and position and our exact filter would run it: render all 10,000 candidates, mark each
// with the program's tools as plain mosaics, and rank them by their distance to the published
// picture, by their likelihood under the known law of the protected blocks, by their sorted
// blocks and by their amount of ink. The marks are one
// rectangle, a brush line, or a plain rectangle or brush line beside a protected box over the
// text in either order (where a plain block that read the text would give it away); the text
// is black on white or on a transparent background (compared in all four channels as PNG,
// composed over white as JPEG). Every case
// (font size x block size x marks x background x file format) is attacked with protection on
// and off:
//   - off, the true number must rank first (the plain mosaic can be undone, which shows the
//     attack works);
//   - on, for every attacker, on one saved picture and on a pair of saves of the same marks,
//     it must rank no better than chance: 1000th or worse in about 90 % of the trials (at most
//     three standard deviations fewer), and in the top ten no more often than chance allows.
// Exits with status 1 when a case misses its bound, 77 when the font is missing.
//
//   mosaic_guessing_attack [--trials N] [--sizes 12,24,48] [--threads N] [--font PATH]
//                          [--floor SHARE] [--seed N]
//                          [--marks rectangle,brush,rect+text,text+rect,text+brush]
//                          [--backgrounds white,clear]
//
// The stroke keys come from the operating system, as in the program, unless --seed is given:
// then each trial's key is drawn from that seed, so a run gives the same ranks every time
// (the ctest guard, whose outcome must not depend on the keys a run happens to draw; how
// keys are drawn is tested with the secure mosaic).
//
// The distance is computed on segments: the pixels on which every candidate's mosaic is
// constant (one block of one dab) are averaged once, which gives the same ranking as comparing
// all pixels for the squared distance and lets each trial compare 10,000 short vectors.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "editing/document.h"
#include "editing/layers.h"
#include "editing/mosaic.h"
#include "editing/regions.h"
#include "editing/secure_mosaic.h"
#include "fileio/image_codec.h"
#include "fileio/saved_pixels.h"

namespace pixveil {
namespace {

constexpr int kCandidates = 10000;
constexpr int kRankBound = 1000;  // "no better than chance": rank 1000 or worse

// ---------------------------------------------------------------------------------------------
// Text

struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> coverage;
};

struct DigitFont {
    Glyph digits[10];
};

std::optional<DigitFont> load_digits(const std::string& path, int pixel_size) {
    FT_Library library;
    if (FT_Init_FreeType(&library)) return std::nullopt;
    FT_Face face;
    if (FT_New_Face(library, path.c_str(), 0, &face)) {
        FT_Done_FreeType(library);
        return std::nullopt;
    }
    DigitFont font;
    bool ok = FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixel_size)) == 0;
    for (int d = 0; ok && d < 10; ++d) {
        if (FT_Load_Char(face, FT_ULong('0' + d), FT_LOAD_RENDER)) {
            ok = false;
            break;
        }
        const FT_GlyphSlot slot = face->glyph;
        Glyph& g = font.digits[d];
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = int(slot->bitmap.width);
        g.rows = int(slot->bitmap.rows);
        g.advance = int((slot->advance.x + 32) >> 6);
        for (int y = 0; y < g.rows; ++y) {
            const uint8_t* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
            g.coverage.insert(g.coverage.end(), row, row + g.width);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!ok) return std::nullopt;
    return font;
}

// Digits centred in a picture of 140 x 48 pixels per 24 px of font size: black on white, or
// black on a transparent background (a text layer, a signature), the digits' coverage in alpha.
enum class Background { White, Transparent };

const char* name_of(Background b) {
    return b == Background::White ? "white" : "clear";
}

struct TextLayout {
    uint32_t width = 0, height = 0;
    int pen_x = 0, baseline = 0;
    // The box a text detector would give the line: every digit's ink, with a margin.
    PixelRect text_box;
};

TextLayout layout_for(const DigitFont& font, int pixel_size) {
    TextLayout t;
    t.width = uint32_t(std::lround(140.0 * pixel_size / 24.0));
    t.height = uint32_t(2 * pixel_size);
    const int text_width = 4 * font.digits[0].advance;
    t.pen_x = (int(t.width) - text_width) / 2;
    t.baseline = (int(t.height) + font.digits[0].top) / 2;
    int top = t.baseline, bottom = t.baseline;
    for (const Glyph& g : font.digits) {
        top = std::min(top, t.baseline - g.top);
        bottom = std::max(bottom, t.baseline - g.top + g.rows);
    }
    const int margin = std::max(2, pixel_size / 8);
    t.text_box = intersected(
        PixelRect{t.pen_x - margin, top - margin, t.pen_x + text_width + margin, bottom + margin},
        PixelRect{0, 0, int32_t(t.width), int32_t(t.height)});
    return t;
}

RgbaImage render_number(const DigitFont& font, const TextLayout& t, int number,
                        Background background) {
    const bool clear = background == Background::Transparent;
    RgbaImage image{t.width, t.height, std::vector<uint8_t>(size_t(t.width) * t.height * 4, 255)};
    if (clear) {
        for (size_t i = 0; i < image.pixels.size(); i += 4)
            image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = image.pixels[i + 3] = 0;
    }
    const int digits[4] = {number / 1000, number / 100 % 10, number / 10 % 10, number % 10};
    int pen = t.pen_x;
    for (int d : digits) {
        const Glyph& g = font.digits[d];
        for (int y = 0; y < g.rows; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const int px = pen + g.left + x, py = t.baseline - g.top + y;
                if (px < 0 || py < 0 || px >= int(t.width) || py >= int(t.height)) continue;
                uint8_t* p = &image.pixels[image.offset(uint32_t(px), uint32_t(py))];
                const uint8_t coverage = g.coverage[size_t(y) * g.width + x];
                if (clear) {
                    p[3] = std::max(p[3], coverage);
                } else {
                    p[0] = p[1] = p[2] = std::min(p[0], uint8_t(255 - coverage));
                }
            }
        }
        pen += g.advance;
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// Marks, written by the program's own tools into a document and composed as a save composes
// them

enum class Marks {
    Rectangle,          // one rectangle over the whole picture
    Brush,              // a brush line of overlapping dabs along the text's middle
    RectangleThenText,  // a plain rectangle over the whole picture, then the text's box
    TextThenRectangle,  // the text's box, then a plain rectangle over the whole picture
    TextThenBrush,      // the text's box, then a plain brush line over it
};

const char* name_of(Marks m) {
    switch (m) {
        case Marks::Rectangle:
            return "rectangle";
        case Marks::Brush:
            return "brush";
        case Marks::RectangleThenText:
            return "rect+text";
        case Marks::TextThenRectangle:
            return "text+rect";
        case Marks::TextThenBrush:
            return "text+brush";
    }
    return "";
}

// The document after the marks over `source`. `key` protects the marks that the program
// protects: the text's box in the mixed cases, the one mark otherwise. Without a key every
// mark is plain.
Document marked(const RgbaImage& source, const TextLayout& t, Marks marks, int32_t block,
                int pixel_size, const StrokeKey* key) {
    Document doc;
    if (!open_picture(doc, source)) {
        std::fprintf(stderr, "no memory for the picture\n");
        std::exit(2);
    }
    const auto w = int32_t(source.width), h = int32_t(source.height);
    const auto b = uint32_t(block);
    const auto brush = [&](const StrokeKey* k) {
        const int32_t r = std::max(10, pixel_size);
        for (int32_t cx = 0; cx < w + r / 2; cx += r / 2)
            apply_brush_dab(doc, {cx, h / 2}, uint32_t(r), b, k);
    };
    const auto text = [&] {
        mosaic_rectangle(doc, {t.text_box.x0, t.text_box.y0}, {t.text_box.x1, t.text_box.y1}, b,
                         key);
    };
    switch (marks) {
        case Marks::Rectangle:
            mosaic_rectangle(doc, {0, 0}, {w, h}, b, key);
            break;
        case Marks::Brush:
            brush(key);
            break;
        case Marks::RectangleThenText:
            mosaic_rectangle(doc, {0, 0}, {w, h}, b);
            text();
            break;
        case Marks::TextThenRectangle:
            text();
            mosaic_rectangle(doc, {0, 0}, {w, h}, b);
            break;
        case Marks::TextThenBrush:
            text();
            brush(nullptr);
            break;
    }
    return doc;
}

// The picture as a save hands it to the encoder of `format`: composed, and over white for JPEG.
RgbaImage saved_pixels(const Document& doc, const char* format) {
    return pixels_for_encoder(compose_layers(*doc.source_image, *doc.edit_layer),
                              encoder_alpha_channel(format));
}

// ---------------------------------------------------------------------------------------------
// The attacker's precomputation: segments and every candidate's segment means

void parallel_for(int count, unsigned threads, const std::function<void(int, unsigned)>& body) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = next++; i < count; i = next++)
                body(i, t);
        });
    }
    for (std::thread& t : pool)
        t.join();
}

uint64_t mix64(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

struct Candidates {
    std::vector<uint32_t> segment_of;  // per pixel
    std::vector<float> weight;         // pixels per segment
    size_t segments = 0;
    std::vector<float> means;  // kCandidates x segments x 4
    // The candidates' palettes as the attacker sees their colours (premultiplied RGBA for PNG,
    // composed over white for JPEG), each distinct one once, and which is whose.
    std::vector<std::vector<std::array<float, 4>>> palettes;
    std::vector<uint32_t> palette_of_candidate;
    // Every candidate's sorted block values (kCandidates x segments).
    std::vector<float> sorted;
};

std::vector<float> sorted_values(const float* m, size_t segments);

constexpr int kChannels = 4;

// The attacker's templates: every candidate with all its marks plain, as the encoder of
// `format` gets it.
Candidates precompute(const DigitFont& font, const TextLayout& t, Marks marks, int32_t block,
                      int pixel_size, Background background, const char* format, unsigned threads) {
    const size_t pixels = size_t(t.width) * t.height;
    auto saved = [&](int n) {
        return saved_pixels(
            marked(render_number(font, t, n, background), t, marks, block, pixel_size, nullptr),
            format);
    };
    // Pixels that carry equal values in every candidate get equal sums of per-candidate hashes.
    std::vector<std::vector<uint64_t>> partial(threads, std::vector<uint64_t>(pixels, 0));
    parallel_for(kCandidates, threads, [&](int n, unsigned worker) {
        const RgbaImage picture = saved(n);
        for (size_t p = 0; p < pixels; ++p) {
            uint32_t rgba;
            std::memcpy(&rgba, &picture.pixels[p * 4], 4);
            partial[worker][p] += mix64(uint64_t(n) << 32 | rgba);
        }
    });
    Candidates c;
    c.segment_of.resize(pixels);
    std::unordered_map<uint64_t, uint32_t> ids;
    for (size_t p = 0; p < pixels; ++p) {
        uint64_t sum = 0;
        for (const auto& part : partial)
            sum += part[p];
        const auto [it, fresh] = ids.try_emplace(sum, uint32_t(ids.size()));
        c.segment_of[p] = it->second;
    }
    c.segments = ids.size();
    c.weight.assign(c.segments, 0.0f);
    for (uint32_t s : c.segment_of)
        c.weight[s] += 1.0f;
    c.means.assign(size_t(kCandidates) * c.segments * kChannels, 0.0f);
    std::vector<std::vector<std::array<float, 4>>> palettes(kCandidates);
    const bool over_white = encoder_alpha_channel(format) == AlphaChannel::Dropped;
    parallel_for(kCandidates, threads, [&](int n, unsigned) {
        const RgbaImage source = render_number(font, t, n, background);
        for (const auto& colour :
             palette_of(source, {0, 0, int32_t(t.width), int32_t(t.height)}).colours) {
            std::array<float, 4> seen;
            for (int k = 0; k < 4; ++k)
                seen[size_t(k)] = float(colour[size_t(k)]);
            if (over_white) {
                for (int k = 0; k < 3; ++k)
                    seen[size_t(k)] += 255.0f - seen[3];
                seen[3] = 255.0f;
            }
            palettes[size_t(n)].push_back(seen);
        }
        const RgbaImage picture = saved(n);
        float* m = &c.means[size_t(n) * c.segments * kChannels];
        // Within a segment all pixels of a candidate are equal: any one gives the mean.
        for (size_t p = 0; p < pixels; ++p) {
            for (int k = 0; k < kChannels; ++k)
                m[c.segment_of[p] * kChannels + k] = float(picture.pixels[p * 4 + k]);
        }
    });
    std::map<std::vector<std::array<float, 4>>, uint32_t> ids_of_palettes;
    for (const auto& palette : palettes) {
        const auto [it, fresh] = ids_of_palettes.try_emplace(palette, uint32_t(c.palettes.size()));
        if (fresh) c.palettes.push_back(palette);
        c.palette_of_candidate.push_back(it->second);
    }
    c.sorted.resize(size_t(kCandidates) * c.segments);
    for (int n = 0; n < kCandidates; ++n) {
        const std::vector<float> v =
            sorted_values(&c.means[size_t(n) * c.segments * kChannels], c.segments);
        std::copy(v.begin(), v.end(), c.sorted.begin() + std::ptrdiff_t(size_t(n) * c.segments));
    }
    return c;
}

// The attackers. Each ranks the true number among all candidates: 1 + the candidates it
// prefers + half of those it likes exactly as well. Candidates whose mosaics are equal to the
// last byte cannot be told apart by any attacker, who then picks among them at random;
// counting half of them is the rank such a pick gives on average, and what chance gives too.
//   - squared and absolute distance between the picture seen and each candidate's plain
//     mosaic;
//   - likelihood: the attacker knows the law of the protected blocks (a point between two
//     colours of the area's palette) and each candidate's palette, and weighs every block seen
//     by how near it lies to the segments between the candidate's palette colours;
//   - sorted blocks: the distance between the sorted lists of block values seen and of the
//     candidate's plain blocks, which no shuffle of the real blocks would escape;
//   - ink: the distance between the mean of the picture seen and the mean of the candidate's
//     plain mosaic, which tells the amount of ink.
// Given two saves of the same marks (a pair), the distances compare the mean of the two
// pictures seen and the likelihood multiplies the two.
enum Attacker { kSquared, kAbsolute, kLikelihood, kSorted, kInk, kAttackers };
constexpr const char* kAttackerNames[kAttackers] = {"sq", "abs", "lik", "sort", "ink"};

struct Ranks {
    std::array<int, kAttackers> rank{};
    int ahead = 0;  // candidates strictly closer by squared distance
};

// The segment means of a picture seen.
std::vector<float> segment_means(const Candidates& c, const RgbaImage& observed) {
    std::vector<double> sums(c.segments * kChannels, 0.0);
    for (size_t p = 0; p < c.segment_of.size(); ++p) {
        for (int k = 0; k < kChannels; ++k)
            sums[c.segment_of[p] * kChannels + k] += observed.pixels[p * 4 + k];
    }
    std::vector<float> o(c.segments * kChannels);
    for (size_t i = 0; i < o.size(); ++i)
        o[i] = float(sums[i] / c.weight[i / kChannels]);
    return o;
}

// The grey value of every segment of `m` (segments x 4), sorted.
std::vector<float> sorted_values(const float* m, size_t segments) {
    std::vector<float> v(segments);
    for (size_t i = 0; i < segments; ++i)
        v[i] = (m[i * kChannels] + m[i * kChannels + 1] + m[i * kChannels + 2] +
                m[i * kChannels + 3]) /
               4.0f;
    std::sort(v.begin(), v.end());
    return v;
}

// The log-likelihood of the blocks `o` under a palette: each block a point between two
// palette colours drawn at random, seen with noise of `sigma` levels (the codec's).
double log_likelihood(const std::vector<std::array<float, 4>>& palette, const float* o,
                      size_t segments, float sigma, bool premultiply) {
    const size_t n = palette.size();
    double total = 0;
    for (size_t s = 0; s < segments; ++s) {
        std::array<float, 4> seen;
        for (int k = 0; k < 4; ++k)
            seen[size_t(k)] = o[s * kChannels + size_t(k)];
        if (premultiply) {
            for (int k = 0; k < 3; ++k)
                seen[size_t(k)] *= seen[3] / 255.0f;
        }
        double density = 0;
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) {
                // distance from the segment between colours i and j
                float along = 0, length2 = 0;
                for (int k = 0; k < 4; ++k) {
                    const float d = palette[j][size_t(k)] - palette[i][size_t(k)];
                    along += (seen[size_t(k)] - palette[i][size_t(k)]) * d;
                    length2 += d * d;
                }
                const float t = length2 > 0 ? std::clamp(along / length2, 0.0f, 1.0f) : 0.0f;
                float d2 = 0;
                for (int k = 0; k < 4; ++k) {
                    const float nearest =
                        palette[i][size_t(k)] + t * (palette[j][size_t(k)] - palette[i][size_t(k)]);
                    d2 += (seen[size_t(k)] - nearest) * (seen[size_t(k)] - nearest);
                }
                density += std::exp(-d2 / (2 * sigma * sigma)) / (std::sqrt(length2) + sigma);
            }
        }
        total += std::log(density / double(n * n) + 1e-300);
    }
    return total;
}

// `observed` holds one picture seen, or two for a pair.
Ranks rank_of(const Candidates& c, const std::vector<RgbaImage>& observed, int truth, bool jpeg,
              bool premultiply) {
    std::vector<std::vector<float>> seen;
    for (const RgbaImage& picture : observed)
        seen.push_back(segment_means(c, picture));
    std::vector<float> o(c.segments * kChannels, 0.0f);
    for (const auto& one : seen) {
        for (size_t i = 0; i < o.size(); ++i)
            o[i] += one[i] / float(seen.size());
    }
    const std::vector<float> o_sorted = sorted_values(o.data(), c.segments);
    double o_mean = 0, total_weight = 0;
    for (size_t i = 0; i < o.size(); ++i) {
        o_mean += c.weight[i / kChannels] * o[i];
        total_weight += c.weight[i / kChannels];
    }
    o_mean /= total_weight;
    const float sigma = jpeg ? 12.0f : 1.5f;
    std::vector<double> palette_score(c.palettes.size(), 0.0);
    for (size_t id = 0; id < c.palettes.size(); ++id) {
        for (const auto& one : seen)
            palette_score[id] -=
                log_likelihood(c.palettes[id], one.data(), c.segments, sigma, premultiply);
    }
    // Lower is preferred for every attacker.
    std::vector<std::array<double, kAttackers>> score(kCandidates);
    for (int n = 0; n < kCandidates; ++n) {
        const float* m = &c.means[size_t(n) * c.segments * kChannels];
        double a2 = 0, a1 = 0, mean = 0;
        for (size_t i = 0; i < o.size(); ++i) {
            const float d = o[i] - m[i];
            a2 += c.weight[i / kChannels] * d * d;
            a1 += c.weight[i / kChannels] * std::fabs(d);
            mean += c.weight[i / kChannels] * m[i];
        }
        const float* m_sorted = &c.sorted[size_t(n) * c.segments];
        double sorted = 0;
        for (size_t i = 0; i < c.segments; ++i)
            sorted += std::fabs(m_sorted[i] - o_sorted[i]);
        const double likelihood = palette_score[c.palette_of_candidate[size_t(n)]];
        score[size_t(n)] = {float(a2), float(a1), likelihood, sorted,
                            std::fabs(mean / total_weight - o_mean)};
    }
    Ranks r;
    for (int a = 0; a < kAttackers; ++a) {
        int better = 0, tied = 0;
        for (int n = 0; n < kCandidates; ++n) {
            if (n == truth) continue;
            better += score[size_t(n)][size_t(a)] < score[size_t(truth)][size_t(a)];
            tied += score[size_t(n)][size_t(a)] == score[size_t(truth)][size_t(a)];
        }
        r.rank[size_t(a)] = 1 + better + tied / 2;
        if (a == kSquared) r.ahead = better;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// The cases

struct Options {
    int trials = 200;
    std::vector<int> sizes = {12, 24, 48};
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Share of trials that must rank 1000th or worse with the offsets on; 0 means the share
    // chance gives less three standard deviations.
    double floor = 0;
    std::optional<uint64_t> seed;  // keys drawn from this instead of the system's source
    std::vector<Marks> marks = {Marks::Rectangle, Marks::Brush, Marks::RectangleThenText,
                                Marks::TextThenRectangle, Marks::TextThenBrush};
    std::vector<Background> backgrounds = {Background::White, Background::Transparent};
};

RgbaImage through_codec(const RgbaImage& picture, const char* extension) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!encode_image(picture, extension, bytes, error)) {
        std::fprintf(stderr, "encoding %s failed: %s\n", extension, error.c_str());
        std::exit(2);
    }
    std::optional<RgbaImage> decoded = decode_image(bytes, extension, error);
    if (!decoded) {
        std::fprintf(stderr, "decoding %s failed: %s\n", extension, error.c_str());
        std::exit(2);
    }
    return *decoded;
}

struct Tally {
    std::vector<Ranks> ranks;
    int at_least(int attacker, int rank) const {
        return int(std::count_if(ranks.begin(), ranks.end(),
                                 [&](const Ranks& r) { return r.rank[size_t(attacker)] >= rank; }));
    }
    int at_most(int attacker, int rank) const {
        return int(std::count_if(ranks.begin(), ranks.end(),
                                 [&](const Ranks& r) { return r.rank[size_t(attacker)] <= rank; }));
    }
    // Trials in which no candidate came strictly closer than the truth.
    int none_ahead() const {
        return int(std::count_if(ranks.begin(), ranks.end(),
                                 [&](const Ranks& r) { return r.ahead == 0; }));
    }
    int median(int attacker) const {
        std::vector<int> v;
        for (const Ranks& r : ranks)
            v.push_back(r.rank[size_t(attacker)]);
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    }
};

std::optional<StrokeKey> key_for(const Options& opt, int trial, int pixel_size, int32_t block,
                                 Marks marks, Background background, int save) {
    if (!opt.seed) {
        std::string error;
        std::optional<StrokeKey> key = draw_stroke_key(error);
        if (!key) {
            std::fprintf(stderr, "no random key: %s\n", error.c_str());
            std::exit(2);
        }
        return key;
    }
    std::seed_seq seq{
        uint32_t(*opt.seed), uint32_t(*opt.seed >> 32), uint32_t(trial),      uint32_t(pixel_size),
        uint32_t(block),     uint32_t(marks),           uint32_t(background), uint32_t(save)};
    std::mt19937_64 keys(seq);
    return StrokeKey{{keys(), keys()}};
}

bool run_case(const DigitFont& font, int pixel_size, int32_t block, Marks marks,
              Background background, const Options& opt) {
    const TextLayout t = layout_for(font, pixel_size);
    const char* formats[2] = {"png", "jpg"};
    const Candidates c[2] = {
        precompute(font, t, marks, block, pixel_size, background, formats[0], opt.threads),
        precompute(font, t, marks, block, pixel_size, background, formats[1], opt.threads)};
    Tally on[2], pair[2], off[2];
    for (int f = 0; f < 2; ++f) {
        on[f].ranks.resize(size_t(opt.trials));
        pair[f].ranks.resize(size_t(opt.trials));
        off[f].ranks.resize(size_t(opt.trials));
    }
    parallel_for(opt.trials, opt.threads, [&](int trial, unsigned) {
        std::mt19937 pick(uint32_t(trial * 7919 + pixel_size * 131 + block));
        const int truth = int(pick() % kCandidates);
        const RgbaImage source = render_number(font, t, truth, background);
        // Two saves of the same marks, each stroke with a key of its own.
        const StrokeKey first = *key_for(opt, trial, pixel_size, block, marks, background, 0);
        const StrokeKey second = *key_for(opt, trial, pixel_size, block, marks, background, 1);
        const Document saves[2] = {marked(source, t, marks, block, pixel_size, &first),
                                   marked(source, t, marks, block, pixel_size, &second)};
        const Document plain = marked(source, t, marks, block, pixel_size, nullptr);
        for (int f = 0; f < 2; ++f) {
            const bool jpeg = f == 1;
            const RgbaImage seen[2] = {
                through_codec(saved_pixels(saves[0], formats[f]), formats[f]),
                through_codec(saved_pixels(saves[1], formats[f]), formats[f])};
            on[f].ranks[size_t(trial)] = rank_of(c[f], {seen[0]}, truth, jpeg, !jpeg);
            pair[f].ranks[size_t(trial)] = rank_of(c[f], {seen[0], seen[1]}, truth, jpeg, !jpeg);
            off[f].ranks[size_t(trial)] =
                rank_of(c[f], {through_codec(saved_pixels(plain, formats[f]), formats[f])}, truth,
                        jpeg, !jpeg);
        }
    });
    bool ok = true;
    // By chance (a rank drawn uniformly from 1..10,000) a rank of 1000 or worse comes in 90 % of
    // the trials; the bound allows three standard deviations of the binomial count below that.
    const double chance = double(kCandidates - kRankBound + 1) / kCandidates;
    int need = int(
        std::floor(chance * opt.trials - 3.0 * std::sqrt(opt.trials * chance * (1.0 - chance))));
    if (opt.floor > 0) need = int(std::ceil(opt.floor * opt.trials));
    // A place in the top ten comes by chance once in a thousand trials. The quick guard run
    // (--floor) only has to catch a broken option, which puts the number first every time, so
    // it allows a tenth of the trials there and cannot fail on a rare run of luck.
    const int top_ten_allowed = opt.floor > 0 ? opt.trials / 10 : 2 + opt.trials / 500;
    for (int f = 0; f < 2; ++f) {
        bool on_ok = true;
        std::string figures;
        for (const Tally* tally : {&on[f], &pair[f]}) {
            figures += tally == &on[f] ? " | single:" : " | pair:";
            for (int a = 0; a < kAttackers; ++a) {
                const int far = tally->at_least(a, kRankBound);
                const int top = tally->at_most(a, 10);
                on_ok = on_ok && far >= need && top <= top_ten_allowed;
                figures += " " + std::string(kAttackerNames[a]) + " " + std::to_string(far) + "/" +
                           std::to_string(top) + "/" + std::to_string(tally->median(a));
            }
        }
        // Off, the lossless picture must give the number away every time; through JPEG the
        // attack is reported, and expected to win too.
        const bool off_ok = f == 1 || off[f].none_ahead() == opt.trials;
        ok = ok && on_ok && off_ok;
        std::printf(
            "%2d px  block %2d  %-10s %s %s  segments %4zu%s | off: none closer %3d/%d, "
            "median sq %d %s\n",
            pixel_size, block, name_of(marks), name_of(background), formats[f], c[f].segments,
            figures.c_str(), off[f].none_ahead(), opt.trials, off[f].median(kSquared),
            on_ok && off_ok ? "ok" : "FAIL");
        std::fflush(stdout);
    }
    return ok;
}

std::vector<int> parse_list(const char* text) {
    std::vector<int> v;
    for (const char* p = text; *p;) {
        v.push_back(std::atoi(p));
        while (*p && *p != ',')
            ++p;
        if (*p == ',') ++p;
    }
    return v;
}

}  // namespace
}  // namespace pixveil

int main(int argc, char** argv) {
    using namespace pixveil;
    Options opt;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--trials")
            opt.trials = std::max(1, std::atoi(value));
        else if (flag == "--sizes")
            opt.sizes = parse_list(value);
        else if (flag == "--threads")
            opt.threads = unsigned(std::max(1, std::atoi(value)));
        else if (flag == "--font")
            opt.font = value;
        else if (flag == "--floor")
            opt.floor = std::atof(value);
        else if (flag == "--seed")
            opt.seed = std::strtoull(value, nullptr, 10);
        else if (flag == "--marks") {
            opt.marks.clear();
            for (Marks m : {Marks::Rectangle, Marks::Brush, Marks::RectangleThenText,
                            Marks::TextThenRectangle, Marks::TextThenBrush}) {
                if (std::strstr(value, name_of(m))) opt.marks.push_back(m);
            }
        } else if (flag == "--backgrounds") {
            opt.backgrounds.clear();
            for (Background b : {Background::White, Background::Transparent}) {
                if (std::strstr(value, name_of(b))) opt.backgrounds.push_back(b);
            }
        } else {
            std::fprintf(stderr, "unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    std::printf(
        "protected mosaic, %d trials per case, %s; per attacker: trials at rank >= %d / "
        "trials in the top ten / median rank\n",
        opt.trials,
        opt.seed ? ("keys from seed " + std::to_string(*opt.seed)).c_str() : "keys from the system",
        kRankBound);
    bool ok = true;
    for (int size : opt.sizes) {
        const std::optional<DigitFont> font = load_digits(opt.font, size);
        if (!font) {
            std::fprintf(stderr, "cannot load the font %s\n", opt.font.c_str());
            return 77;
        }
        for (int block : {size / 2, size, size * 3 / 2, size * 2}) {
            for (Marks marks : opt.marks) {
                for (Background background : opt.backgrounds)
                    ok = run_case(*font, size, std::max(block, 1), marks, background, opt) && ok;
            }
        }
    }
    std::printf("%s\n", ok ? "all cases held" : "some cases FAILED");
    return ok ? 0 : 1;
}
