// The Lanczos-3 taps of one resampling axis, computed once and shared by every row or column
// that the axis is applied to.
#pragma once

#include <cstdint>
#include <vector>

namespace pixveil {

// For target index o: the source window starts at first[o] and holds
// begin[o + 1] - begin[o] samples whose normalised weights are
// weights[begin[o]], weights[begin[o] + 1], ... in source order.
struct LanczosAxisWeights {
    std::vector<uint32_t> first;
    std::vector<uint32_t> begin;
    std::vector<float> weights;

    uint32_t count(uint32_t o) const { return begin[o + 1] - begin[o]; }
    const float* weights_of(uint32_t o) const { return weights.data() + begin[o]; }
    // One past the last source index that target index o reads.
    uint32_t end(uint32_t o) const { return first[o] + count(o); }
};

// The taps that resample an axis of source_length samples to target_length samples; both
// lengths must be at least 1. The weights are exactly the floats that the plain resampler
// computes for the same axis.
LanczosAxisWeights compute_lanczos_axis_weights(uint32_t source_length, uint32_t target_length);

}  // namespace pixveil
