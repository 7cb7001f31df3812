// The fast mosaic filter. Every value is computed with the same single-precision operations in
// the same order as the plain filter (mosaic_plain.cpp), so the bytes are identical; what
// changes is everything around the arithmetic:
//   - the block box is read in place instead of being cropped;
//   - each axis's Lanczos taps are computed once per call, not once per row or column;
//   - the vertical pass sums a cache-sized column strip of many columns at a time, one float
//     lane per column: with AVX2 or AVX-512 (chosen at run time) straight from the source
//     bytes, otherwise (SSE2, the x86-64 baseline) from a strip widened to floats once;
//   - the horizontal pass sums four reduced rows at a time with the same taps;
//   - the nearest-neighbour enlargement, an exact copy of values, is an index lookup that
//     builds each distinct output row once and copies it for the rows that repeat it;
//   - large boxes split their reduced rows into bands that run on several threads
//     (task_pool.h). A band computes its values exactly as a single thread would, so the split
//     never shows; the result's pages are asked for as huge pages (image_reservation.h).
// Every lane computes acc + value * weight with one rounding after the product and one after
// the sum, exactly like the scalar code; the build never contracts them into fused
// multiply-adds, and no FMA instructions are used.
#include "editing/mosaic.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PIXVEIL_MOSAIC_WIDE_VECTORS 1  // AVX2 and AVX-512 kernels behind a run-time check
#include <immintrin.h>
#else
#define PIXVEIL_MOSAIC_WIDE_VECTORS 0
#endif

#include "editing/image_reservation.h"
#include "editing/lanczos_axis_weights.h"
#include "editing/lanczos_resampler.h"
#include "editing/mosaic_lanes.h"
#include "editing/task_pool.h"
#include "editing/usable_cores.h"

namespace pixveil {

namespace {

using namespace mosaic_lanes;

// ---------------------------------------------------------------------------------------------
// The plan of one call.

// Work per thread, in pixels: a thread is only worth starting for about a millisecond of work,
// and on a busy machine a thread can wait that long before it first runs. The reduction costs
// a few nanoseconds per box pixel, the enlargement a fraction of one per result pixel. A brush
// dab's box (a few thousand pixels) always runs on the calling thread.
constexpr size_t kReducePixelsPerThread = size_t(1) << 20;
constexpr size_t kEnlargePixelsPerThread = size_t(1) << 22;
// Samples in one worker's column strip of source rows (floats when widened, else bytes), sized
// to stay in the L2 cache.
constexpr size_t kStripBudgetFloats = size_t(1) << 18;
// Result rows per enlargement task.
constexpr uint32_t kEnlargeTaskRows = 64;

// The vertical-pass loops one call uses.
struct VerticalKernels {
    // Sums the source bytes directly when set; otherwise the strip is widened to floats with
    // widen_row and summed with sum_rows.
    void (*sum_source_rows)(const uint8_t*, size_t, const float*, uint32_t, float*,
                            size_t) = nullptr;
    void (*sum_rows)(const float*, size_t, const float*, uint32_t, float*, size_t) = nullptr;
    void (*widen_row)(const uint8_t*, float*, size_t) = nullptr;
    bool widens() const { return sum_source_rows == nullptr; }
};

struct MosaicPlan {
    const uint8_t* box = nullptr;  // source pixel (bx0, by0)
    size_t stride = 0;             // bytes per source row
    uint32_t bw = 0, bh = 0;       // block box
    uint32_t nw = 0, nh = 0;       // reduced picture
    LanczosAxisWeights rows;       // bh -> nh
    LanczosAxisWeights columns;    // bw -> nw
    uint32_t band_rows = 0;        // reduced rows per task
    size_t strip_floats = 0;       // width of a column strip, a multiple of 128
    size_t strip_rows = 0;         // most source rows any band reads
    VerticalKernels kernels;
    size_t row_floats() const { return size_t(bw) * 4; }
    uint32_t band_count() const { return (nh + band_rows - 1) / band_rows; }
};

// One worker's buffers.
struct ReduceScratch {
    std::vector<float> strip;     // strip_rows x strip_floats widened source values
    std::vector<float> vertical;  // band_rows x row_floats results of the vertical pass
};

// The source rows [first, end) that the reduced rows of one band read.
struct RowSpan {
    uint32_t first = 0;
    uint32_t end = 0;
};

RowSpan band_source_rows(const MosaicPlan& plan, uint32_t band) {
    const uint32_t ob = band * plan.band_rows;
    const uint32_t oe = std::min(plan.nh, ob + plan.band_rows);
    RowSpan span{plan.rows.first[ob], plan.rows.end(ob)};
    for (uint32_t o = ob + 1; o < oe; ++o) {
        span.first = std::min(span.first, plan.rows.first[o]);
        span.end = std::max(span.end, plan.rows.end(o));
    }
    return span;
}

// ---------------------------------------------------------------------------------------------
// The vertical pass: out[k] = sum over t of base[t * stride + k] * weights[t], t ascending.
// `width` counts the floats of whole pixels, so it is a multiple of 4.

void sum_rows(const float* base, size_t stride, const float* weights, uint32_t taps, float* out,
              size_t width) {
    size_t k = 0;
    for (; k + 32 <= width; k += 32) {
        Lanes acc[8];
        for (Lanes& a : acc)
            a = lanes_zero();
        const float* p = base + k;
        for (uint32_t t = 0; t < taps; ++t, p += stride) {
            const Lanes w = lanes_splat(weights[t]);
            for (int g = 0; g < 8; ++g)
                acc[g] = lanes_mul_add(acc[g], lanes_load(p + 4 * g), w);
        }
        for (int g = 0; g < 8; ++g)
            lanes_store(out + k + 4 * g, acc[g]);
    }
    for (; k < width; k += 4) {
        Lanes acc = lanes_zero();
        const float* p = base + k;
        for (uint32_t t = 0; t < taps; ++t, p += stride) {
            acc = lanes_mul_add(acc, lanes_load(p), lanes_splat(weights[t]));
        }
        lanes_store(out + k, acc);
    }
}

void widen_row(const uint8_t* in, float* out, size_t width) {
    size_t k = 0;
    for (; k + 16 <= width; k += 16)
        widen_16_bytes(in + k, out + k);
    for (; k < width; ++k)
        out[k] = float(in[k]);
}

// Wide-vector kernels, compiled for their instruction sets and called only when the
// processor reports them.
#if PIXVEIL_MOSAIC_WIDE_VECTORS
// The vertical pass straight from the source bytes: with AVX2, widening eight bytes to
// floats inside the loop is cheaper than storing a widened copy and loading it back. Same
// contract as sum_rows, with `base` and `stride` in bytes.
__attribute__((target("avx2"))) void sum_source_rows_avx2(const uint8_t* base, size_t stride,
                                                          const float* weights, uint32_t taps,
                                                          float* out, size_t width) {
    size_t k = 0;
    for (; k + 64 <= width; k += 64) {
        __m256 acc[8];
        for (__m256& a : acc) {
            a = _mm256_setzero_ps();
        }
        const uint8_t* p = base + k;
        for (uint32_t t = 0; t < taps; ++t, p += stride) {
            const __m256 w = _mm256_set1_ps(weights[t]);
            for (int g = 0; g < 8; ++g) {
                const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * g));
                const __m256 value = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
                acc[g] = _mm256_add_ps(acc[g], _mm256_mul_ps(value, w));
            }
        }
        for (int g = 0; g < 8; ++g) {
            _mm256_storeu_ps(out + k + 8 * g, acc[g]);
        }
    }
    for (; k + 8 <= width; k += 8) {
        __m256 acc = _mm256_setzero_ps();
        const uint8_t* p = base + k;
        for (uint32_t t = 0; t < taps; ++t, p += stride) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            const __m256 value = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
            acc = _mm256_add_ps(acc, _mm256_mul_ps(value, _mm256_set1_ps(weights[t])));
        }
        _mm256_storeu_ps(out + k, acc);
    }
    if (k < width) {  // one pixel left
        __m128 acc = _mm_setzero_ps();
        const uint8_t* p = base + k;
        for (uint32_t t = 0; t < taps; ++t, p += stride) {
            int32_t word;
            std::memcpy(&word, p, 4);
            const __m128 value = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
            acc = _mm_add_ps(acc, _mm_mul_ps(value, _mm_set1_ps(weights[t])));
        }
        _mm_storeu_ps(out + k, acc);
    }
}

// The same with 512-bit registers where the processor has AVX-512.
__attribute__((target("avx512f"))) void sum_source_rows_avx512(const uint8_t* base, size_t stride,
                                                               const float* weights, uint32_t taps,
                                                               float* out, size_t width) {
    size_t k = 0;
    for (; k + 128 <= width; k += 128) {
        __m512 acc[8];
        for (__m512& a : acc) {
            a = _mm512_setzero_ps();
        }
        const uint8_t* p = base + k;
        for (uint32_t t = 0; t < taps; ++t, p += stride) {
            const __m512 w = _mm512_set1_ps(weights[t]);
            for (int g = 0; g < 8; ++g) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g));
                // The zero-masked forms with a full mask are the plain conversions; GCC 12's
                // headers warn about the unmasked ones.
                const __m512 value =
                    _mm512_maskz_cvtepi32_ps(0xffff, _mm512_maskz_cvtepu8_epi32(0xffff, bytes));
                acc[g] = _mm512_add_ps(acc[g], _mm512_mul_ps(value, w));
            }
        }
        for (int g = 0; g < 8; ++g) {
            _mm512_storeu_ps(out + k + 16 * g, acc[g]);
        }
    }
    if (k < width) sum_source_rows_avx2(base + k, stride, weights, taps, out + k, width - k);
}

#endif

// The widest kernels that the processor has and `max_vector_bits` allows.
VerticalKernels choose_vertical_kernels(unsigned max_vector_bits) {
    const bool any = max_vector_bits == 0;
#if PIXVEIL_MOSAIC_WIDE_VECTORS
    if ((any || max_vector_bits >= 512) && __builtin_cpu_supports("avx512f")) {
        return {sum_source_rows_avx512, nullptr, nullptr};
    }
    if ((any || max_vector_bits >= 256) && __builtin_cpu_supports("avx2")) {
        return {sum_source_rows_avx2, nullptr, nullptr};
    }
#endif
    (void)any;
    return {nullptr, sum_rows, widen_row};
}

// ---------------------------------------------------------------------------------------------
// The horizontal pass over `group` consecutive rows of vertical-pass results (group <= 4),
// sharing the column taps; rounds into the reduced picture.

void sum_columns(const float* rows, size_t row_floats, uint32_t group,
                 const LanczosAxisWeights& columns, uint32_t nw, uint8_t* out, size_t out_stride) {
    for (uint32_t p = 0; p < nw; ++p) {
        const float* weights = columns.weights_of(p);
        const uint32_t taps = columns.count(p);
        const float* src = rows + size_t(columns.first[p]) * 4;
        Lanes acc[4] = {lanes_zero(), lanes_zero(), lanes_zero(), lanes_zero()};
        if (group == 4) {
            for (uint32_t t = 0; t < taps; ++t) {
                const Lanes w = lanes_splat(weights[t]);
                for (int g = 0; g < 4; ++g) {
                    acc[g] = lanes_mul_add(acc[g], lanes_load(src + g * row_floats + t * 4), w);
                }
            }
        } else {
            for (uint32_t t = 0; t < taps; ++t) {
                const Lanes w = lanes_splat(weights[t]);
                for (uint32_t g = 0; g < group; ++g) {
                    acc[g] = lanes_mul_add(acc[g], lanes_load(src + g * row_floats + t * 4), w);
                }
            }
        }
        for (uint32_t g = 0; g < group; ++g)
            store_rounded(out + g * out_stride + size_t(p) * 4, acc[g]);
    }
}

// Reduced rows [ob, oe) of one band, written into `reduced` (nw x nh x 4 bytes).
void reduce_band(const MosaicPlan& plan, uint32_t band, ReduceScratch& scratch, uint8_t* reduced) {
    const uint32_t ob = band * plan.band_rows;
    const uint32_t oe = std::min(plan.nh, ob + plan.band_rows);
    const RowSpan span = band_source_rows(plan, band);
    const size_t row_floats = plan.row_floats();
    float* strip = scratch.strip.data();
    float* vertical = scratch.vertical.data();

    for (size_t cs = 0; cs < row_floats; cs += plan.strip_floats) {
        const size_t cw = std::min(plan.strip_floats, row_floats - cs);
        // The source rows are a picture-width apart, too far for the hardware to fetch them
        // ahead: ask for the next strip's bytes while this one is summed.
        const size_t next = cs + cw;
        const size_t next_w = std::min(plan.strip_floats, row_floats - std::min(next, row_floats));
        if (!plan.kernels.widens()) {
            for (uint32_t o = ob; o < oe; ++o) {
                // The rows that this reduced row reads and the previous one did not.
                const uint32_t from = o == ob ? plan.rows.first[o] : plan.rows.end(o - 1);
                for (uint32_t r = from; r < plan.rows.end(o); ++r) {
                    const uint8_t* row = plan.box + size_t(r) * plan.stride + next;
                    for (size_t line = 0; line < next_w; line += 64)
                        __builtin_prefetch(row + line);
                }
                plan.kernels.sum_source_rows(
                    plan.box + size_t(plan.rows.first[o]) * plan.stride + cs, plan.stride,
                    plan.rows.weights_of(o), plan.rows.count(o),
                    vertical + size_t(o - ob) * row_floats + cs, cw);
            }
            continue;
        }
        for (uint32_t r = span.first; r < span.end; ++r) {
            const uint8_t* row = plan.box + size_t(r) * plan.stride;
            plan.kernels.widen_row(row + cs, strip + size_t(r - span.first) * plan.strip_floats,
                                   cw);
            for (size_t line = 0; line < next_w; line += 64)
                __builtin_prefetch(row + next + line);
        }
        for (uint32_t o = ob; o < oe; ++o) {
            plan.kernels.sum_rows(
                strip + size_t(plan.rows.first[o] - span.first) * plan.strip_floats,
                plan.strip_floats, plan.rows.weights_of(o), plan.rows.count(o),
                vertical + size_t(o - ob) * row_floats + cs, cw);
        }
    }

    const size_t out_stride = size_t(plan.nw) * 4;
    for (uint32_t o = ob; o < oe; o += 4) {
        const uint32_t group = std::min<uint32_t>(4, oe - o);
        sum_columns(vertical + size_t(o - ob) * row_floats, row_floats, group, plan.columns,
                    plan.nw, reduced + size_t(o) * out_stride, out_stride);
    }
}

// ---------------------------------------------------------------------------------------------
// Nearest-neighbour enlargement: target index o reads source index floor((o + 0.5) * ratio),
// at most n - 1. The sample's weight is 1 / 1, so the value is copied exactly.

std::vector<uint32_t> nearest_indices(uint32_t source_length, uint32_t target_length,
                                      uint32_t offset, uint32_t count) {
    const float ratio = float(source_length) / float(target_length);
    const int64_t last = int64_t(source_length) - 1;
    std::vector<uint32_t> indices(count);
    for (uint32_t k = 0; k < count; ++k) {
        const float centre = (float(offset + k) + 0.5f) * ratio;
        indices[k] = uint32_t(std::clamp(int64_t(std::floor(centre)), int64_t(0), last));
    }
    return indices;
}

// Threads for `pixels` of work at `pixels_per_thread` each (unless the caller sets its own
// figure), within the caller's bound.
unsigned thread_budget(MosaicOptions options, size_t pixels, size_t pixels_per_thread) {
    unsigned threads = options.max_threads;
    if (threads == 0) threads = usable_cores();
    if (options.min_pixels_per_thread != 0) pixels_per_thread = options.min_pixels_per_thread;
    return unsigned(std::clamp<size_t>(pixels / pixels_per_thread, 1, threads));
}

}  // namespace

// The reduction of the area [x0_in, x1_in) x [y0_in, y1_in) into `blocks`. The calling thread
// runs `prelude(area width, area height)` while the other workers reduce, unless the area is
// empty or a copy of the source, which need no reduction.
template <class Prelude>
void reduce_area(const RgbaImage& source, int32_t x0_in, int32_t y0_in, int32_t x1_in,
                 int32_t y1_in, int32_t block_size, MosaicOptions options, MosaicBlocks& blocks,
                 const Prelude& prelude) {
    assert(source.pixels.size() == size_t(source.width) * source.height * 4 &&
           "the pixel vector must hold width x height RGBA pixels");
    // The area clamped into the picture; 64-bit arithmetic so no input can overflow.
    const int64_t width = source.width;
    const int64_t height = source.height;
    const int64_t x0 = std::clamp<int64_t>(x0_in, 0, width);
    const int64_t y0 = std::clamp<int64_t>(y0_in, 0, height);
    const int64_t x1 = std::clamp<int64_t>(x1_in, 0, width);
    const int64_t y1 = std::clamp<int64_t>(y1_in, 0, height);
    if (x1 <= x0 || y1 <= y0) return;
    const int64_t s = std::max<int64_t>(block_size, 1);
    const auto area_w = uint32_t(x1 - x0);
    const auto area_h = uint32_t(y1 - y0);
    blocks.width_ = area_w;
    blocks.height_ = area_h;
    blocks.source_ = &source;
    blocks.x0_ = uint32_t(x0);
    blocks.y0_ = uint32_t(y0);

    // The block box on the image-wide grid, cut at the right and bottom edges.
    const int64_t bx0 = x0 - x0 % s;
    const int64_t by0 = y0 - y0 % s;
    const int64_t bx1 = std::min(((x1 + s - 1) / s) * s, width);
    const int64_t by1 = std::min(((y1 + s - 1) / s) * s, height);

    MosaicPlan plan;
    plan.bw = uint32_t(bx1 - bx0);
    plan.bh = uint32_t(by1 - by0);
    plan.nw = std::max(plan.bw / uint32_t(s), 1u);
    plan.nh = std::max(plan.bh / uint32_t(s), 1u);
    // Reducing to the same size is a copy, and so is the enlargement after it.
    if (plan.nw == plan.bw && plan.nh == plan.bh) {
        blocks.copies_ = true;
        return;
    }

    plan.box = source.pixels.data() + source.offset(uint32_t(bx0), uint32_t(by0));
    plan.stride = size_t(source.width) * 4;
    plan.rows = compute_lanczos_axis_weights(plan.bh, plan.nh);
    plan.columns = compute_lanczos_axis_weights(plan.bw, plan.nw);

    const unsigned threads =
        thread_budget(options, size_t(plan.bw) * plan.bh, kReducePixelsPerThread);
    // Bands of 32 reduced rows keep small the share of source rows that two bands both read;
    // with several threads, smaller bands so that every thread gets a few.
    plan.band_rows = 32;
    if (threads > 1) plan.band_rows = std::clamp<uint32_t>(plan.nh / (4 * threads), 1, 32);
    plan.strip_rows = 0;
    for (uint32_t band = 0; band < plan.band_count(); ++band) {
        const RowSpan span = band_source_rows(plan, band);
        plan.strip_rows = std::max<size_t>(plan.strip_rows, span.end - span.first);
    }
    const size_t strip_floats = (kStripBudgetFloats / plan.strip_rows) / 128 * 128;
    plan.strip_floats =
        std::clamp<size_t>(strip_floats, 128, (plan.row_floats() + 127) / 128 * 128);
    plan.kernels = choose_vertical_kernels(options.max_vector_bits);

    // Each worker makes its own buffers on its own thread, so their pages are faulted in in
    // parallel too.
    const unsigned workers = std::min<unsigned>(threads, plan.band_count());
    std::vector<ReduceScratch> scratch(workers);
    blocks.reduced_.resize(size_t(plan.nw) * plan.nh * 4);
    blocks.reduced_stride_ = size_t(plan.nw) * 4;
    run_tasks(
        workers, plan.band_count(),
        [&](size_t band, unsigned worker) {
            ReduceScratch& buffers = scratch[worker];
            if (buffers.vertical.empty()) {
                buffers.vertical.resize(size_t(plan.band_rows) * plan.row_floats());
                if (plan.kernels.widens())
                    buffers.strip.resize(plan.strip_rows * plan.strip_floats);
            }
            reduce_band(plan, uint32_t(band), buffers, blocks.reduced_.data());
        },
        [&] { prelude(area_w, area_h); });
    scratch.clear();

    // Result pixel (i, j) is reduced pixel (column_of[i], row_of[j]).
    blocks.row_of_ = nearest_indices(plan.nh, plan.bh, uint32_t(y0 - by0), area_h);
    blocks.column_of_ = nearest_indices(plan.nw, plan.bw, uint32_t(x0 - bx0), area_w);
}

void MosaicBlocks::write(uint32_t i0, uint32_t j0, uint32_t i1, uint32_t j1, uint8_t* out,
                         size_t stride) const {
    assert(i0 <= i1 && i1 <= width_ && j0 <= j1 && j1 <= height_ && "a part of the area");
    const size_t row_bytes = size_t(i1 - i0) * 4;
    if (copies_) {
        for (uint32_t j = j0; j < j1; ++j) {
            std::memcpy(out + size_t(j - j0) * stride,
                        source_->pixels.data() + source_->offset(x0_ + i0, y0_ + j), row_bytes);
        }
        return;
    }
    // Each distinct row is built once; the rows that repeat it are copies.
    for (uint32_t j = j0; j < j1; ++j) {
        uint8_t* row = out + size_t(j - j0) * stride;
        if (j > j0 && row_of_[j] == row_of_[j - 1]) {
            std::memcpy(row, row - stride, row_bytes);
            continue;
        }
        const uint8_t* in = reduced_.data() + size_t(row_of_[j]) * reduced_stride_;
        for (uint32_t i = i0; i < i1; ++i)
            std::memcpy(row + size_t(i - i0) * 4, in + size_t(column_of_[i]) * 4, 4);
    }
}

MosaicBlocks mosaic_blocks(const RgbaImage& source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           int32_t block_size, MosaicOptions options) {
    MosaicBlocks blocks;
    reduce_area(source, x0, y0, x1, y1, block_size, options, blocks, [](uint32_t, uint32_t) {});
    return blocks;
}

RgbaImage mosaic_region(const RgbaImage& source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t block_size) {
    return mosaic_region(source, x0, y0, x1, y1, block_size, MosaicOptions{});
}

RgbaImage mosaic_region(const RgbaImage& source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t block_size, MosaicOptions options) {
    MosaicBlocks blocks;
    RgbaImage result;
    unsigned enlarge_workers = 1;
    uint32_t enlarge_tasks = 0;
    reduce_area(source, x0, y0, x1, y1, block_size, options, blocks,
                [&](uint32_t area_w, uint32_t area_h) {
                    // Room for the result is made by the calling thread while the other
                    // workers reduce.
                    enlarge_tasks = (area_h + kEnlargeTaskRows - 1) / kEnlargeTaskRows;
                    enlarge_workers = std::min<unsigned>(
                        thread_budget(options, size_t(area_w) * area_h, kEnlargePixelsPerThread),
                        enlarge_tasks);
                    result = reserve_image_for_writing(area_w, area_h);
                    // Several workers write rows in place, so the rows must exist first; a
                    // single one appends them, which spares zeroing them.
                    if (enlarge_workers > 1) result.pixels.resize(size_t(area_w) * area_h * 4);
                });
    const uint32_t area_w = blocks.width(), area_h = blocks.height();
    if (area_w == 0) return {};
    const size_t out_row_bytes = size_t(area_w) * 4;
    if (blocks.copies()) {
        result = reserve_image_for_writing(area_w, area_h);
        result.pixels.resize(out_row_bytes * area_h);
        blocks.write(0, 0, area_w, area_h, result.pixels.data(), out_row_bytes);
        return result;
    }
    if (enlarge_workers == 1) {
        // A few rows at a time, appended: the rows of a block repeat within them.
        constexpr uint32_t kRowsAtATime = 8;
        std::vector<uint8_t> rows(out_row_bytes * std::min(area_h, kRowsAtATime));
        for (uint32_t j = 0; j < area_h; j += kRowsAtATime) {
            const uint32_t end = std::min(area_h, j + kRowsAtATime);
            blocks.write(0, j, area_w, end, rows.data(), out_row_bytes);
            result.pixels.insert(result.pixels.end(), rows.begin(),
                                 rows.begin() + ptrdiff_t(out_row_bytes * (end - j)));
        }
        return result;
    }
    run_tasks(enlarge_workers, enlarge_tasks, [&](size_t task, unsigned) {
        const uint32_t j0 = uint32_t(task) * kEnlargeTaskRows;
        const uint32_t j1 = std::min(area_h, j0 + kEnlargeTaskRows);
        blocks.write(0, j0, area_w, j1, result.pixels.data() + size_t(j0) * out_row_bytes,
                     out_row_bytes);
    });
    return result;
}

}  // namespace pixveil
