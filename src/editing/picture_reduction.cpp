// Block means for showing a picture small; see picture_reduction.h.
//
// A block row is summed in two steps that keep the bytes streaming: its rows are added column by
// column into 16-bit sums (at most 16 x 255), then each block adds up its columns. Photographs
// are opaque, and there the mean of the colours is the alpha-weighted mean; a block row with any
// alpha below 255 is summed again with the weights.
#include "editing/picture_reduction.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixveil {

namespace {

uint32_t rounded_quotient(uint32_t sum, uint32_t count) {
    return (sum + count / 2) / count;
}

// Whether every pixel of the row is opaque.
bool row_is_opaque(const uint8_t* row, uint32_t width) {
    const size_t bytes = size_t(width) * 4;
    size_t i = 0;
    uint8_t all = 255;
#if defined(__SSE2__)
    __m128i both = _mm_set1_epi8(-1);
    for (; i + 16 <= bytes; i += 16)
        both = _mm_and_si128(both, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)));
    // The alpha bytes are every fourth, from the fourth.
    const int full = _mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_set1_epi8(-1)));
    if ((full & 0x8888) != 0x8888) return false;
#endif
    for (; i < bytes; i += 4)
        all &= row[i + 3];
    return all == 255;
}

// Adds the block row's `rows` rows column by column into `columns` (width * 4 sums).
void sum_columns(const uint8_t* from, size_t from_stride, size_t bytes, uint32_t rows,
                 uint16_t* columns) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen columns at a time, summed over all the rows in registers.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        __m128i low = zero, high = zero;
        for (uint32_t y = 0; y < rows; ++y) {
            const __m128i v =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + y * from_stride + i));
            low = _mm_add_epi16(low, _mm_unpacklo_epi8(v, zero));
            high = _mm_add_epi16(high, _mm_unpackhi_epi8(v, zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + i + 8), high);
    }
#endif
    for (; i < bytes; ++i) {
        uint32_t sum = 0;
        for (uint32_t y = 0; y < rows; ++y)
            sum += from[y * from_stride + i];
        columns[i] = uint16_t(sum);
    }
}

// An opaque block row: the plain means, from the column sums.
void reduce_opaque(const uint8_t* from, size_t from_stride, uint32_t width, uint32_t rows,
                   uint32_t factor, uint16_t* columns, uint8_t* out) {
    sum_columns(from, from_stride, size_t(width) * 4, rows, columns);
    const uint32_t out_width = reduced_length(width, factor);
    // A whole block has a power of two of pixels: a shift instead of a division.
    const uint32_t shift = uint32_t(std::countr_zero(factor * factor));
    const uint32_t half = (1u << shift) >> 1;
    uint32_t block = 0;
#if defined(__SSE2__)
    if (rows == factor && factor >= 2) {
        // Two pixels' column sums per vector; a whole block's sums stay below 65536.
        const __m128i rounding = _mm_set1_epi16(int16_t(half));
        const __m128i count = _mm_cvtsi32_si128(int(shift));
        for (; (block + 1) * factor <= width; ++block) {
            const uint16_t* c = columns + size_t(block) * factor * 4;
            __m128i sum = _mm_setzero_si128();
            for (uint32_t k = 0; k < factor; k += 2)
                sum = _mm_add_epi16(sum,
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k * 4)));
            sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
            sum = _mm_srl_epi16(_mm_add_epi16(sum, rounding), count);
            const uint32_t pixel = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
            std::memcpy(out + size_t(block) * 4, &pixel, 4);
            out[size_t(block) * 4 + 3] = 255;
        }
    }
#endif
    for (; block < out_width; ++block) {
        const uint32_t x0 = block * factor;
        const uint32_t block_width = std::min(width - x0, factor);
        const uint16_t* c = columns + size_t(x0) * 4;
        uint32_t sum[3] = {0, 0, 0};
        for (uint32_t k = 0; k < block_width; ++k) {
            sum[0] += c[k * 4 + 0];
            sum[1] += c[k * 4 + 1];
            sum[2] += c[k * 4 + 2];
        }
        uint8_t* p = out + size_t(block) * 4;
        if (rows == factor && block_width == factor) {
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = uint8_t((sum[ch] + half) >> shift);
        } else {
            const uint32_t pixels = block_width * rows;
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = uint8_t(rounded_quotient(sum[ch], pixels));
        }
        p[3] = 255;
    }
}

// A block row with transparency: colours weighted by their alpha.
void reduce_weighted(const uint8_t* from, size_t from_stride, uint32_t width, uint32_t rows,
                     uint32_t factor, uint32_t* sums, uint8_t* out) {
    const uint32_t out_width = reduced_length(width, factor);
    std::fill(sums, sums + size_t(out_width) * 4, 0u);
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = from + size_t(y) * from_stride;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            uint32_t* s = sums + size_t(x / factor) * 4;
            s[0] += uint32_t(p[0]) * p[3];
            s[1] += uint32_t(p[1]) * p[3];
            s[2] += uint32_t(p[2]) * p[3];
            s[3] += p[3];
        }
    }
    for (uint32_t block = 0; block < out_width; ++block) {
        const uint32_t count = std::min(width - block * factor, factor) * rows;
        const uint32_t* s = sums + size_t(block) * 4;
        uint8_t* p = out + size_t(block) * 4;
        p[3] = uint8_t(rounded_quotient(s[3], count));
        for (int ch = 0; ch < 3; ++ch)
            p[ch] = s[3] == 0 ? 0 : uint8_t(rounded_quotient(s[ch], s[3]));
    }
}

}  // namespace

void reduce_rows(const uint8_t* from, size_t from_stride, uint32_t width, uint32_t rows,
                 uint32_t factor, uint8_t* to, size_t to_stride) {
    if (width == 0 || rows == 0 || factor == 0 || factor > kMaxReduction) return;
    std::vector<uint16_t> columns(size_t(width) * 4);
    std::vector<uint32_t> sums;
    for (uint32_t y0 = 0; y0 < rows; y0 += factor) {
        const uint32_t block_rows = std::min(rows - y0, factor);
        const uint8_t* first = from + size_t(y0) * from_stride;
        uint8_t* out = to + size_t(y0 / factor) * to_stride;
        bool opaque = true;
        for (uint32_t y = 0; y < block_rows && opaque; ++y)
            opaque = row_is_opaque(first + size_t(y) * from_stride, width);
        if (opaque) {
            reduce_opaque(first, from_stride, width, block_rows, factor, columns.data(), out);
        } else {
            sums.resize(size_t(reduced_length(width, factor)) * 4);
            reduce_weighted(first, from_stride, width, block_rows, factor, sums.data(), out);
        }
    }
}

}  // namespace pixveil
