// The plain resampler: every weight is computed where it is used, every sum is formed in
// source index order, nothing is vectorised or cached.
#include "editing/lanczos_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace pixveil {

namespace {

// Zero needs its own case: 0 / 0 would give NaN, which the window's sum would spread to each of
// its weights.
float sinc(float t) {
    if (t == 0.0f) return 1.0f;
    const float a = std::numbers::pi_v<float> * t;
    return std::sin(a) / a;
}

// Nearest has no reach, so floor and ceil in axis_window meet around the centre and the window
// shrinks to one sample.
float filter_support(ResampleFilter filter) {
    return filter == ResampleFilter::Lanczos3 ? 3.0f : 0.0f;
}

float filter_kernel(ResampleFilter filter, float x) {
    return filter == ResampleFilter::Lanczos3 ? lanczos3_kernel(x) : 1.0f;
}

// The source window [first, end) and normalised weights of one target index on one axis.
struct Window {
    int64_t first = 0;
    int64_t end = 0;
    std::vector<float> weights;
};

// For 8 samples reduced to 2 with Lanczos3, the ratio is 4 and the reach 12; index 0 has its
// centre at 2, so the range -10 to 14 is cut to the whole source, [0, 8).
Window axis_window(uint32_t source_length, uint32_t target_length, uint32_t target_index,
                   ResampleFilter filter) {
    const float ratio = float(source_length) / float(target_length);
    const float scale = std::max(ratio, 1.0f);
    const float reach = filter_support(filter) * scale;
    const float centre = (float(target_index) + 0.5f) * ratio;

    Window w;
    const int64_t n = source_length;
    w.first = std::clamp(int64_t(std::floor(centre - reach)), int64_t(0), n - 1);
    // With Nearest and a centre on a whole number, say 2, floor and ceil agree; first + 1 still
    // gives the window one sample.
    w.end = std::clamp(int64_t(std::ceil(centre + reach)), w.first + 1, n);

    // Sample i has its centre at i + 0.5; taking the half off the target's centre once lets plain
    // indices be compared with it.
    const float offset = centre - 0.5f;
    float sum = 0.0f;
    for (int64_t i = w.first; i < w.end; ++i) {
        const float weight = filter_kernel(filter, (float(i) - offset) / scale);
        w.weights.push_back(weight);
        sum += weight;
    }
    for (float& weight : w.weights)
        weight /= sum;
    return w;
}

}  // namespace

float lanczos3_kernel(float x) {
    // Rounding the window outwards can let in samples just past the reach, and those get weight 0
    // here.
    if (std::fabs(x) < 3.0f) return sinc(x) * sinc(x / 3.0f);
    return 0.0f;
}

uint8_t round_channel_to_u8(float value) {
    // Written as a negation so that NaN, which fails the comparison, also returns here and does
    // not reach the cast.
    if (!(value >= 0.0f)) return 0;
    if (value > 255.0f) return 255;
    return uint8_t(std::round(value));
}

RgbaImage resample_image(const RgbaImage& image, uint32_t new_width, uint32_t new_height,
                         ResampleFilter filter) {
    if (new_width == image.width && new_height == image.height) return image;
    if (image.width == 0 || image.height == 0 || new_width == 0 || new_height == 0) {
        return make_blank_image(new_width, new_height);
    }

    // Vertical pass: old width, new height, unrounded floats.
    const size_t width = image.width;
    // The kernel's negative lobes can push these values below 0 or above 255; they stay that way
    // until the horizontal pass has summed them.
    std::vector<float> vertical(width * new_height * 4);
    for (uint32_t o = 0; o < new_height; ++o) {
        const Window w = axis_window(image.height, new_height, o, filter);
        for (size_t x = 0; x < width; ++x) {
            for (size_t ch = 0; ch < 4; ++ch) {
                float sum = 0.0f;
                for (int64_t i = w.first; i < w.end; ++i) {
                    const float value = float(image.pixels[(size_t(i) * width + x) * 4 + ch]);
                    sum += value * w.weights[size_t(i - w.first)];
                }
                vertical[(size_t(o) * width + x) * 4 + ch] = sum;
            }
        }
    }

    // Horizontal pass: new width, new height, rounded to 8 bits.
    RgbaImage result = make_blank_image(new_width, new_height);
    // Columns form the outer loop so that each window is computed once and used for every row.
    for (uint32_t o = 0; o < new_width; ++o) {
        const Window w = axis_window(image.width, new_width, o, filter);
        for (size_t y = 0; y < new_height; ++y) {
            for (size_t ch = 0; ch < 4; ++ch) {
                float sum = 0.0f;
                for (int64_t i = w.first; i < w.end; ++i) {
                    const float value = vertical[(y * width + size_t(i)) * 4 + ch];
                    sum += value * w.weights[size_t(i - w.first)];
                }
                result.pixels[(y * new_width + o) * 4 + ch] = round_channel_to_u8(sum);
            }
        }
    }
    return result;
}

}  // namespace pixveil
