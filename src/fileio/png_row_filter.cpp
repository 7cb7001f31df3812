// The adaptive PNG row filter; see png_row_filter.h.
#include "fileio/png_row_filter.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pixveil {

namespace {

// Filters one row in two passes: filter_scores totals all five candidates without storing their
// bytes, then filter_png_row runs the winner alone through apply_filter, or a plain copy for
// kNone. Both passes take the left and upper neighbours from unfiltered pixels, so `out` must not
// overlap the inputs, and the caller passes the row above as it was before filtering. Nothing is
// kept between calls.
constexpr size_t kPixelBytes = 4;

// The values are the filter type bytes that PNG stores before each row, and they also index the
// sums of filter_scores, so they must not be renumbered.
enum FilterType : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Picks the neighbour nearest to a + b - c; ties go to left, then above, an order that decoders
// repeat. With a = 10, b = 20, c = 15 the estimate is 15, so c wins.
inline uint8_t paeth_predictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// The magnitude of a filtered byte read as a signed number.
inline uint32_t magnitude(uint8_t v) {
    return uint32_t(std::abs(int(int8_t(v))));
}

// The filtered byte at `i` for one filter; `a` left, `b` above, `c` above-left.
inline uint8_t filtered(FilterType type, uint8_t x, uint8_t a, uint8_t b, uint8_t c) {
    switch (type) {
        case kNone:
            return x;
        case kSub:
            return uint8_t(x - a);
        case kUp:
            return uint8_t(x - b);
        case kAverage:
            return uint8_t(x - ((unsigned(a) + b) >> 1));
        case kPaeth:
            return uint8_t(x - paeth_predictor(a, b, c));
    }
    return x;
}

// Sums of magnitudes of all five filters' output in one pass over the row.
std::array<uint32_t, 5> filter_scores(const uint8_t* row, const uint8_t* above, size_t bytes) {
    std::array<uint32_t, 5> sum{};
    for (size_t i = 0; i < bytes; ++i) {
        const uint8_t x = row[i];
        // The first pixel has no left neighbour; PNG counts it as zero.
        const uint8_t a = i >= kPixelBytes ? row[i - kPixelBytes] : 0;
        const uint8_t b = above[i];
        const uint8_t c = i >= kPixelBytes ? above[i - kPixelBytes] : 0;
        sum[kNone] += magnitude(x);
        sum[kSub] += magnitude(uint8_t(x - a));
        sum[kUp] += magnitude(uint8_t(x - b));
        sum[kAverage] += magnitude(uint8_t(x - ((unsigned(a) + b) >> 1)));
        sum[kPaeth] += magnitude(uint8_t(x - paeth_predictor(a, b, c)));
    }
    return sum;
}

template <FilterType type>
void apply_filter(const uint8_t* row, const uint8_t* above, size_t bytes, uint8_t* out) {
    for (size_t i = 0; i < bytes; ++i) {
        const uint8_t a = i >= kPixelBytes ? row[i - kPixelBytes] : 0;
        const uint8_t c = i >= kPixelBytes ? above[i - kPixelBytes] : 0;
        out[i] = filtered(type, row[i], a, above[i], c);
    }
}

}  // namespace

void filter_png_row(const uint8_t* row, const uint8_t* previous, size_t row_bytes, uint8_t* out) {
    std::vector<uint8_t> zeros;
    // `zeros` is declared outside this block because `previous` points into it until the row is
    // written.
    if (previous == nullptr) {
        zeros.assign(row_bytes, 0);
        previous = zeros.data();
    }
    const std::array<uint32_t, 5> score = filter_scores(row, previous, row_bytes);
    FilterType best = kNone;
    // Two opaque black pixels in a first row score 2, 1, 2, 129 and 1, so kSub wins over kPaeth.
    for (uint8_t t = kSub; t <= kPaeth; ++t) {
        if (score[t] < score[best]) best = FilterType(t);
    }
    out[0] = best;
    uint8_t* filtered_row = out + 1;
    switch (best) {
        case kNone:
            std::memcpy(filtered_row, row, row_bytes);
            break;
        case kSub:
            apply_filter<kSub>(row, previous, row_bytes, filtered_row);
            break;
        case kUp:
            apply_filter<kUp>(row, previous, row_bytes, filtered_row);
            break;
        case kAverage:
            apply_filter<kAverage>(row, previous, row_bytes, filtered_row);
            break;
        case kPaeth:
            apply_filter<kPaeth>(row, previous, row_bytes, filtered_row);
            break;
    }
}

}  // namespace pixveil
