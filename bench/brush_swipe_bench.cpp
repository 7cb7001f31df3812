// A quick brush swipe: one frame's segment of 400 pixels on a 24-megapixel picture, covered
// between two dabs, against one dab alone, against covering it with a dab at every pixel of the
// path, and against one mosaic of the segment's whole bounding box. The segment should cost
// about what its covered area costs in dabs, far below the other two ways.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_pictures.h"
#include "editing/brush_path.h"
#include "editing/mosaic.h"
#include "editing/regions.h"
#include "ratio_reporter.h"

namespace pixveil::bench {
namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000;
constexpr int32_t kRadius = 30, kBlock = 12;
// A 400-pixel diagonal step, the kind a quick swipe gives between two frames.
constexpr int32_t kStep = 283;

Document opened() {
    Document doc;
    open_for_bench(doc, noise_picture(kWidth, kHeight));
    return doc;
}

// The segment's start for iteration k, spread over the picture.
PixelPos start_of(uint64_t k) {
    return {int32_t(100 + (k * 997) % (kWidth - 2 * kStep)),
            int32_t(100 + (k * 613) % (kHeight - 2 * kStep))};
}

void one_dab(benchmark::State& bench) {
    Document state = opened();
    uint64_t k = 0;
    for (auto _ : bench) {
        const PixelPos p = start_of(k++);
        apply_brush_dab(state, {p.x, p.y}, kRadius, kBlock);
    }
    benchmark::DoNotOptimize(state.edit_generation);
}

void swipe_segment(benchmark::State& bench) {
    Document state = opened();
    uint64_t k = 0;
    for (auto _ : bench) {
        const PixelPos a = start_of(k++);
        apply_brush_segment(state, a, {a.x + kStep, a.y + kStep}, kRadius, kBlock);
    }
    benchmark::DoNotOptimize(state.edit_generation);
}

void dab_at_every_pixel(benchmark::State& bench) {
    Document state = opened();
    uint64_t k = 0;
    for (auto _ : bench) {
        const PixelPos a = start_of(k++);
        for (int32_t i = 0; i <= kStep; ++i)
            apply_brush_dab(state, {a.x + i, a.y + i}, kRadius, kBlock);
    }
    benchmark::DoNotOptimize(state.edit_generation);
}

void bounding_box_mosaic(benchmark::State& bench) {
    Document state = opened();
    uint64_t k = 0;
    for (auto _ : bench) {
        const PixelPos a = start_of(k++);
        const RgbaImage result =
            mosaic_region(*state.source_image, a.x - kRadius, a.y - kRadius,
                          a.x + kStep + kRadius + 1, a.y + kStep + kRadius + 1, kBlock);
        benchmark::DoNotOptimize(result.pixels.data());
    }
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil::bench;
    benchmark::RegisterBenchmark("one_dab", one_dab)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("swipe_segment", swipe_segment)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("dab_at_every_pixel", dab_at_every_pixel)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("bounding_box_mosaic", bounding_box_mosaic)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The segment covers about 2r x 400 + pi r^2 pixels, some 10 discs' worth.
    std::printf("\nA 400-pixel swipe segment of radius 30 (its area is about 10 discs)\n");
    reporter.print_ratio("  against one dab (expected around 10)", "swipe_segment", "one_dab");
    reporter.print_ratio("  against a dab at every pixel (target <= 0.1)", "swipe_segment",
                         "dab_at_every_pixel");
    reporter.print_ratio("  against one mosaic of its bounding box", "swipe_segment",
                         "bounding_box_mosaic");
    return 0;
}
