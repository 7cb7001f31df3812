// The editing core's operations at 24 megapixels beside a plain memcpy of the same picture:
// one brush dab (r = 30, s = 12 and r = 100, s = 60), the mosaic of the whole picture, the
// composition of the two layers, and a history push of a layer that changed everywhere.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_pictures.h"
#include "editing/history.h"
#include "editing/layers.h"
#include "editing/mosaic.h"
#include "editing/regions.h"
#include "ratio_reporter.h"

namespace pixveil::bench {
namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000;

const RgbaImage& picture() {
    static const RgbaImage source = noise_picture(kWidth, kHeight);
    return source;
}

void memcpy_picture(benchmark::State& bench) {
    const std::vector<uint8_t>& from = picture().pixels;
    std::vector<uint8_t> to(from.size());
    for (auto _ : bench) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// One dab in the middle of the picture; the layer is cleared between dabs so every dab writes
// its whole disc.
void brush_dab(benchmark::State& bench, uint32_t radius, uint32_t block) {
    Document doc;
    open_for_bench(doc, picture());
    for (auto _ : bench) {
        apply_brush_dab(doc, {int32_t(kWidth / 2), int32_t(kHeight / 2)}, radius, block);
        benchmark::DoNotOptimize(doc.edit_layer->tile(0));
    }
}

void mosaic_whole(benchmark::State& bench) {
    for (auto _ : bench) {
        RgbaImage out = mosaic_region(picture(), 0, 0, int32_t(kWidth), int32_t(kHeight), 12);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}

// A layer with every fourth pixel replaced: the byte test runs everywhere and a quarter of
// the pixels are copied.
void compose(benchmark::State& bench) {
    RgbaImage layer = make_blank_image(kWidth, kHeight);
    for (size_t i = 3; i < layer.pixels.size(); i += 16)
        layer.pixels[i] = 255;
    for (auto _ : bench) {
        RgbaImage out = compose_layers(picture(), &layer);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}

// A push after a whole-picture rectangle: every tile changed, so the snapshot copies the layer.
void push_whole_change(benchmark::State& bench) {
    Document doc;
    open_for_bench(doc, picture());
    const PixelPos corner{0, 0};
    const PixelPos far_corner{int32_t(kWidth) - 1, int32_t(kHeight) - 1};
    mosaic_rectangle(doc, corner, far_corner, 12);
    for (auto _ : bench) {
        bench.PauseTiming();
        // Mark the layer as changed again since the last snapshot by undoing to the blank one
        // and writing the same rectangle; only the push is timed.
        undo(doc);
        mosaic_rectangle(doc, corner, far_corner, 12);
        bench.ResumeTiming();
        push_history(doc);
    }
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil::bench;
    benchmark::RegisterBenchmark("memcpy/24MP", memcpy_picture)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("brush_dab/r30_s12", brush_dab, 30u, 12u)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("brush_dab/r100_s60", brush_dab, 100u, 60u)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("mosaic_region/whole_24MP", mosaic_whole)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("compose_layers/24MP", compose)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("push_history/whole_change_24MP", push_whole_change)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAgainst a memcpy of the 24MP picture\n");
    for (const char* n :
         {"brush_dab/r30_s12", "brush_dab/r100_s60", "mosaic_region/whole_24MP/real_time",
          "compose_layers/24MP", "push_history/whole_change_24MP"}) {
        reporter.print_ratio(("  " + std::string(n)).c_str(), n, "memcpy/24MP");
    }
    return 0;
}
