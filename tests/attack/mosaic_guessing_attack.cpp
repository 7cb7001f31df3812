// The guessing attack on a mosaic of a four-digit number, as someone who knows the font, its
// size and position and our exact filter would run it: render all 10,000 candidates, mark each
// with the program's tools as plain mosaics, and rank them by their distance to the published
// picture, and by their likelihood under the known law of the block offsets. The marks are one
// rectangle, a brush line, or a plain rectangle or brush line beside a protected box over the
// text in either order (where a plain block that read the text would give it away); the text
// is black on white or on a transparent background (compared in all four channels as PNG,
// composed over white as JPEG). Every case
// (font size x block size x marks x background x file format) is attacked with protection on
// and off:
//   - off, the true number must rank first (the plain mosaic can be undone, which shows the
//     attack works);
//   - on, it must rank no better than chance: 1000th or worse in about 90 % of the trials (at
//     most three standard deviations fewer), and in the top ten no more often than chance allows.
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
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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
};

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
    parallel_for(kCandidates, threads, [&](int n, unsigned) {
        const RgbaImage picture = saved(n);
        float* m = &c.means[size_t(n) * c.segments * kChannels];
        // Within a segment all pixels of a candidate are equal: any one gives the mean.
        for (size_t p = 0; p < pixels; ++p) {
            for (int k = 0; k < kChannels; ++k)
                m[c.segment_of[p] * kChannels + k] = float(picture.pixels[p * 4 + k]);
        }
    });
    return c;
}

// Ranks of the true number by squared and by absolute distance: 1 + the candidates strictly
// closer + half of those exactly as close. Candidates whose mosaics are equal to the last
// byte cannot be told apart by any attacker, who then picks among them at random; counting
// half of them is the rank such a pick gives on average, and what chance gives too.
//
// The third attacker knows the law of the offsets as well and ranks by likelihood: how many of
// the offsets the law allows turn each candidate's block into the block seen. Clamped offsets
// make a block seen at 255 likelier for a light candidate than for a dark one, and rule out a
// candidate farther from the block seen than the amplitude; around the circle every candidate
// is exactly as likely as any other.
struct Ranks {
    int squared = 0, absolute = 0;
    int ahead = 0;  // candidates strictly closer by squared distance
    int likelihood = 0;
};

// How many offsets of the law `params` turn value `v` into the value `o` seen.
int consistent_offsets(int v, int o, const BlockOffsetParams& params) {
    if (params.wrap == OffsetWrap::AroundTheCircle) return 1;
    const int a = params.amplitude;
    if (o >= 255) return std::max(0, v + a - 254);
    if (o <= 0) return std::max(0, a - v + 1);
    return std::abs(o - v) <= a ? 1 : 0;
}

Ranks rank_of(const Candidates& c, const RgbaImage& observed, int truth,
              const BlockOffsetParams& params) {
    std::vector<double> sums(c.segments * kChannels, 0.0);
    for (size_t p = 0; p < c.segment_of.size(); ++p) {
        for (int k = 0; k < kChannels; ++k)
            sums[c.segment_of[p] * kChannels + k] += observed.pixels[p * 4 + k];
    }
    std::vector<float> o(c.segments * kChannels);
    for (size_t i = 0; i < o.size(); ++i)
        o[i] = float(sums[i] / c.weight[i / kChannels]);
    std::vector<float> d2(kCandidates), d1(kCandidates);
    for (int n = 0; n < kCandidates; ++n) {
        const float* m = &c.means[size_t(n) * c.segments * kChannels];
        float a2 = 0, a1 = 0;
        for (size_t i = 0; i < o.size(); ++i) {
            const float d = o[i] - m[i];
            a2 += c.weight[i / kChannels] * d * d;
            a1 += c.weight[i / kChannels] * std::fabs(d);
        }
        d2[n] = a2;
        d1[n] = a1;
    }
    int closer2 = 0, tied2 = 0, closer1 = 0, tied1 = 0;
    for (int n = 0; n < kCandidates; ++n) {
        if (n == truth) continue;
        closer2 += d2[n] < d2[truth];
        tied2 += d2[n] == d2[truth];
        closer1 += d1[n] < d1[truth];
        tied1 += d1[n] == d1[truth];
    }
    // Log-likelihood, with the candidates some block rules out behind all others. A shared
    // offset is one draw for the three channels: the red one stands for it (the digits are
    // grey, so the others agree).
    const int channels = params.channels == OffsetChannels::Shared ? 1 : 3;
    std::vector<double> score(kCandidates);
    for (int n = 0; n < kCandidates; ++n) {
        const float* m = &c.means[size_t(n) * c.segments * kChannels];
        int impossible = 0;
        double log_likelihood = 0;
        for (size_t i = 0; i < c.segments; ++i) {
            for (int k = 0; k < channels; ++k) {
                const int count =
                    consistent_offsets(int(m[i * kChannels + size_t(k)]),
                                       int(std::lround(o[i * kChannels + size_t(k)])), params);
                if (count == 0)
                    ++impossible;
                else
                    log_likelihood += std::log(double(count));
            }
        }
        score[n] = -1e9 * impossible + log_likelihood;  // higher is likelier
    }
    int likelier = 0, tied = 0;
    for (int n = 0; n < kCandidates; ++n) {
        if (n == truth) continue;
        likelier += score[n] > score[truth];
        tied += score[n] == score[truth];
    }
    return Ranks{1 + closer2 + tied2 / 2, 1 + closer1 + tied1 / 2, closer2,
                 1 + likelier + tied / 2};
}

// ---------------------------------------------------------------------------------------------
// The cases

struct Options {
    int trials = 200;
    std::vector<int> sizes = {12, 24, 48};
    BlockOffsetParams params;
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
    int at_least_bound(bool squared) const {
        return int(std::count_if(ranks.begin(), ranks.end(), [&](const Ranks& r) {
            return (squared ? r.squared : r.absolute) >= kRankBound;
        }));
    }
    int likelihood_at_least_bound() const {
        return int(std::count_if(ranks.begin(), ranks.end(),
                                 [&](const Ranks& r) { return r.likelihood >= kRankBound; }));
    }
    int likelihood_at_most(int rank) const {
        return int(std::count_if(ranks.begin(), ranks.end(),
                                 [&](const Ranks& r) { return r.likelihood <= rank; }));
    }
    int at_most(int rank, bool squared) const {
        return int(std::count_if(ranks.begin(), ranks.end(), [&](const Ranks& r) {
            return (squared ? r.squared : r.absolute) <= rank;
        }));
    }
    // Trials in which no candidate came strictly closer than the truth.
    int none_ahead() const {
        return int(std::count_if(ranks.begin(), ranks.end(),
                                 [&](const Ranks& r) { return r.ahead == 0; }));
    }
    int median(bool squared) const {
        std::vector<int> v;
        for (const Ranks& r : ranks)
            v.push_back(squared ? r.squared : r.absolute);
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    }
};

bool run_case(const DigitFont& font, int pixel_size, int32_t block, Marks marks,
              Background background, const Options& opt) {
    const TextLayout t = layout_for(font, pixel_size);
    const char* formats[2] = {"png", "jpg"};
    const Candidates c[2] = {
        precompute(font, t, marks, block, pixel_size, background, formats[0], opt.threads),
        precompute(font, t, marks, block, pixel_size, background, formats[1], opt.threads)};
    Tally on[2], off[2];
    for (int f = 0; f < 2; ++f) {
        on[f].ranks.resize(size_t(opt.trials));
        off[f].ranks.resize(size_t(opt.trials));
    }
    parallel_for(opt.trials, opt.threads, [&](int trial, unsigned) {
        std::mt19937 pick(uint32_t(trial * 7919 + pixel_size * 131 + block));
        const int truth = int(pick() % kCandidates);
        const RgbaImage source = render_number(font, t, truth, background);
        std::string error;
        std::optional<StrokeKey> key;
        if (opt.seed) {
            std::seed_seq seq{uint32_t(*opt.seed),  uint32_t(*opt.seed >> 32), uint32_t(trial),
                              uint32_t(pixel_size), uint32_t(block),           uint32_t(marks),
                              uint32_t(background)};
            std::mt19937_64 keys(seq);
            key = StrokeKey{{keys(), keys()}};
        } else {
            key = draw_stroke_key(error);
        }
        if (!key) {
            std::fprintf(stderr, "no random key: %s\n", error.c_str());
            std::exit(2);
        }
        const Document secured = marked(source, t, marks, block, pixel_size, &*key);
        const Document plain = marked(source, t, marks, block, pixel_size, nullptr);
        for (int f = 0; f < 2; ++f) {
            on[f].ranks[size_t(trial)] =
                rank_of(c[f], through_codec(saved_pixels(secured, formats[f]), formats[f]), truth,
                        opt.params);
            off[f].ranks[size_t(trial)] =
                rank_of(c[f], through_codec(saved_pixels(plain, formats[f]), formats[f]), truth,
                        opt.params);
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
        const bool on_ok = on[f].at_least_bound(true) >= need &&
                           on[f].at_least_bound(false) >= need &&
                           on[f].likelihood_at_least_bound() >= need &&
                           on[f].at_most(10, true) <= top_ten_allowed &&
                           on[f].at_most(10, false) <= top_ten_allowed &&
                           on[f].likelihood_at_most(10) <= top_ten_allowed;
        // Off, the lossless picture must give the number away every time; through JPEG the
        // attack is reported, and expected to win too.
        const bool off_ok = f == 1 || off[f].none_ahead() == opt.trials;
        ok = ok && on_ok && off_ok;
        std::printf(
            "%2d px  block %2d  %-10s %s %s  segments %4zu | on: rank>=%d sq %3d/%d abs %3d/%d "
            "likelihood %3d/%d, top10 sq %d abs %d lik %d, median sq %4d abs %4d | off: none "
            "closer %3d/%d, median sq %d %s\n",
            pixel_size, block, name_of(marks), name_of(background), formats[f], c[f].segments,
            kRankBound, on[f].at_least_bound(true), opt.trials, on[f].at_least_bound(false),
            opt.trials, on[f].likelihood_at_least_bound(), opt.trials, on[f].at_most(10, true),
            on[f].at_most(10, false), on[f].likelihood_at_most(10), on[f].median(true),
            on[f].median(false), off[f].none_ahead(), opt.trials, off[f].median(true),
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
    if (opt.params.wrap == OffsetWrap::AroundTheCircle)
        std::printf("offsets 0..255 modulo 256, ");
    else
        std::printf("offsets -%d..%d clamped, ", opt.params.amplitude, opt.params.amplitude);
    std::printf("%s offsets, %d trials per case, %s\n",
                opt.params.channels == OffsetChannels::Shared ? "shared" : "independent",
                opt.trials,
                opt.seed ? ("keys from seed " + std::to_string(*opt.seed)).c_str()
                         : "keys from the system");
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
