// Builds the tap table of one Lanczos-3 axis with the same single-precision expressions as
// the plain resampler, so each weight is the same float.
#include "editing/lanczos_axis_weights.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "editing/lanczos_resampler.h"

namespace pixveil {

// Appends the windows of all target indices one after another to a single weights vector, noting
// where each starts, and divides each window by its own sum.
LanczosAxisWeights compute_lanczos_axis_weights(uint32_t source_length, uint32_t target_length) {
    assert(source_length >= 1 && target_length >= 1 && "an axis needs samples on both sides");
    const float ratio = float(source_length) / float(target_length);
    // Reducing stretches the kernel by the ratio: 100 samples to 10 give a reach of 30. Enlarging
    // keeps the reach at 3.
    const float scale = std::max(ratio, 1.0f);
    const float reach = 3.0f * scale;
    const int64_t n = source_length;

    LanczosAxisWeights table;
    table.first.resize(target_length);
    table.begin.resize(size_t(target_length) + 1);
    // Every window spans at most 2 * reach + 2 samples.
    table.weights.reserve(size_t(target_length) *
                          size_t(std::min<int64_t>(n, int64_t(2.0f * reach) + 3)));
    for (uint32_t o = 0; o < target_length; ++o) {
        const float centre = (float(o) + 0.5f) * ratio;
        const int64_t first = std::clamp(int64_t(std::floor(centre - reach)), int64_t(0), n - 1);
        // The lower bound of first + 1 keeps at least one sample in the window.
        const int64_t end = std::clamp(int64_t(std::ceil(centre + reach)), first + 1, n);
        const float offset = centre - 0.5f;

        const size_t begin = table.weights.size();
        float sum = 0.0f;
        for (int64_t i = first; i < end; ++i) {
            const float weight = lanczos3_kernel((float(i) - offset) / scale);
            table.weights.push_back(weight);
            sum += weight;
        }
        // A window cut off at an edge of the source has lost part of the kernel; dividing by the
        // sum restores a total of 1, up to rounding.
        for (size_t k = begin; k < table.weights.size(); ++k)
            table.weights[k] /= sum;
        table.first[o] = uint32_t(first);
        table.begin[o] = uint32_t(begin);
    }
    // The closing offset lets count() work for the last target index too.
    table.begin[target_length] = uint32_t(table.weights.size());
    return table;
}

}  // namespace pixveil
