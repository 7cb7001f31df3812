// Four floats at a time for the mosaic filter's passes: SSE2 (the x86-64 baseline) where the
// compiler has it, plain scalar code elsewhere. Products and sums are rounded separately,
// exactly as scalar code rounds them (the build never contracts them into fused multiply-adds),
// so either form gives the same bytes.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "editing/lanczos_resampler.h"

namespace pixveil::mosaic_lanes {
#if defined(__SSE2__)
using Lanes = __m128;
inline Lanes lanes_zero() {
    return _mm_setzero_ps();
}
inline Lanes lanes_splat(float v) {
    return _mm_set1_ps(v);
}
inline Lanes lanes_load(const float* p) {
    return _mm_loadu_ps(p);
}
inline void lanes_store(float* p, Lanes v) {
    _mm_storeu_ps(p, v);
}
inline Lanes lanes_mul_add(Lanes acc, Lanes value, Lanes weight) {
    return _mm_add_ps(acc, _mm_mul_ps(value, weight));
}
inline void widen_16_bytes(const uint8_t* in, float* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    _mm_storeu_ps(out, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
    _mm_storeu_ps(out + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
    _mm_storeu_ps(out + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
    _mm_storeu_ps(out + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
}
#else
struct Lanes {
    float v[4];
};
inline Lanes lanes_zero() {
    return Lanes{{0.0f, 0.0f, 0.0f, 0.0f}};
}
inline Lanes lanes_splat(float v) {
    return Lanes{{v, v, v, v}};
}
inline Lanes lanes_load(const float* p) {
    return Lanes{{p[0], p[1], p[2], p[3]}};
}
inline void lanes_store(float* p, Lanes v) {
    std::memcpy(p, v.v, sizeof v.v);
}
inline Lanes lanes_mul_add(Lanes acc, Lanes value, Lanes weight) {
    for (int k = 0; k < 4; ++k)
        acc.v[k] = acc.v[k] + value.v[k] * weight.v[k];
    return acc;
}
inline void widen_16_bytes(const uint8_t* in, float* out) {
    for (int k = 0; k < 16; ++k)
        out[k] = float(in[k]);
}
#endif

// Four channels rounded to bytes exactly as round_channel_to_u8 rounds each.
#if defined(__SSE2__)
inline void store_rounded(uint8_t* out, Lanes value) {
    // Clamp to [0, 255]; MAXPS returns its second operand when either is NaN, so NaN gives 0.
    const __m128 clamped = _mm_min_ps(_mm_max_ps(value, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    // For a value v in [0, 255], v - trunc(v) is exact, and rounding half away from zero adds
    // one exactly when that fraction is at least one half.
    const __m128i whole = _mm_cvttps_epi32(clamped);
    const __m128 fraction = _mm_sub_ps(clamped, _mm_cvtepi32_ps(whole));
    const __m128i round_up = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
    const __m128i rounded = _mm_sub_epi32(whole, round_up);  // the mask is -1 where rounding up
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(rounded, rounded), rounded);
    const int32_t packed = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &packed, 4);
}
#else
inline void store_rounded(uint8_t* out, Lanes value) {
    float channels[4];
    lanes_store(channels, value);
    for (int k = 0; k < 4; ++k) {
        out[k] = round_channel_to_u8(channels[k]);
    }
}
#endif

}  // namespace pixveil::mosaic_lanes
