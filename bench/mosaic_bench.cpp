// Benchmarks of the mosaic filter: a whole 24-megapixel picture with the fast filter (one
// thread, all threads, baseline SSE2 vectors) and the plain one, beside a memcpy of the same
// picture measured in the same run; and brush-sized areas. After the table it prints the
// ratios between them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "editing/mosaic.h"
#include "editing/mosaic_plain.h"
#include "editing/rgba_image.h"
#include "editing/usable_cores.h"
#include "ratio_reporter.h"

namespace {

using pixveil::MosaicOptions;
using pixveil::RgbaImage;

constexpr uint32_t kWidth = 6000;
constexpr uint32_t kHeight = 4000;

// A photo-like picture: smooth gradients with noise on top, opaque.
RgbaImage make_picture() {
    RgbaImage img = pixveil::make_blank_image(kWidth, kHeight);
    std::mt19937 rng(12345);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = img.pixels.data() + img.offset(x, y);
            const uint32_t noise = rng();
            p[0] = uint8_t(x * 255 / kWidth + (noise & 15));
            p[1] = uint8_t(y * 255 / kHeight + ((noise >> 4) & 15));
            p[2] = uint8_t((x + y) / 40 + ((noise >> 8) & 31));
            p[3] = 255;
        }
    }
    return img;
}

const RgbaImage* g_picture = nullptr;

void bench_memcpy(benchmark::State& state) {
    std::vector<uint8_t> target(g_picture->pixels.size(), 1);  // touched: no page faults
    for (auto _ : state) {
        std::memcpy(target.data(), g_picture->pixels.data(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(target.size()));
}

// Any function that returns a new picture of this size pays for fresh pages; a plain copy
// shows what that costs here.
void bench_copy_picture(benchmark::State& state) {
    for (auto _ : state) {
        RgbaImage copy = *g_picture;
        benchmark::DoNotOptimize(copy.pixels.data());
    }
}

struct Area {
    int32_t x0, y0, x1, y1;
};

constexpr Area kWhole{0, 0, int32_t(kWidth), int32_t(kHeight)};
// A brush dab of radius 30 (61 x 61 pixels) and one of radius 100, in the middle of the picture.
constexpr Area kDab30{2970, 1970, 3031, 2031};
constexpr Area kDab100{2900, 1900, 3101, 2101};

void bench_fast(benchmark::State& state, Area area, int32_t block_size, MosaicOptions options) {
    for (auto _ : state) {
        RgbaImage out = pixveil::mosaic_region(*g_picture, area.x0, area.y0, area.x1, area.y1,
                                               block_size, options);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}

void bench_plain(benchmark::State& state, Area area, int32_t block_size) {
    for (auto _ : state) {
        RgbaImage out = pixveil::mosaic_region_plain(*g_picture, area.x0, area.y0, area.x1, area.y1,
                                                     block_size);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}

// Prints "label  ratio  (a ms / b ms)" when both benchmarks ran in this run.
void print_ratio(const pixveil::bench::RatioReporter& reporter, const char* label,
                 const std::string& a, const std::string& b) {
    const double ta = reporter.seconds(a + "/real_time");
    const double tb = reporter.seconds(b + "/real_time");
    if (ta < 0 || tb <= 0) return;  // filtered out of this run
    std::printf("  %-58s %8.2f x   (%.3f ms / %.3f ms)\n", label, ta / tb, ta * 1e3, tb * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    const RgbaImage picture = make_picture();
    g_picture = &picture;
    const unsigned all_threads = pixveil::usable_cores();
    const MosaicOptions one_thread{.max_threads = 1};
    const MosaicOptions every_thread{};
    // What the filter started before it asked which cores the process may use: one thread per
    // processor of the machine, even under taskset or a CPU quota.
    const MosaicOptions hardware_threads{.max_threads =
                                             std::max(1u, std::thread::hardware_concurrency())};
    const MosaicOptions sse2_one_thread{.max_threads = 1, .max_vector_bits = 128};

    auto reg = [](const char* name, auto&& fn) {
        return benchmark::RegisterBenchmark(name, fn)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    reg("memcpy_24mp", bench_memcpy);
    reg("copy_picture_24mp", bench_copy_picture);
    reg("mosaic_24mp_s12_1_thread",
        [&](benchmark::State& s) { bench_fast(s, kWhole, 12, one_thread); });
    reg("mosaic_24mp_s12_all_threads",
        [&](benchmark::State& s) { bench_fast(s, kWhole, 12, every_thread); });
    reg("mosaic_24mp_s12_hardware_threads",
        [&](benchmark::State& s) { bench_fast(s, kWhole, 12, hardware_threads); });
    reg("mosaic_24mp_s12_sse2_1_thread",
        [&](benchmark::State& s) { bench_fast(s, kWhole, 12, sse2_one_thread); });
    reg("mosaic_24mp_s4_1_thread",
        [&](benchmark::State& s) { bench_fast(s, kWhole, 4, one_thread); });
    reg("mosaic_24mp_s60_1_thread",
        [&](benchmark::State& s) { bench_fast(s, kWhole, 60, one_thread); });
    reg("mosaic_24mp_s12_plain", [](benchmark::State& s) {
        bench_plain(s, kWhole, 12);
    })->Iterations(2);
    reg("dab_r30_s12", [&](benchmark::State& s) {
        bench_fast(s, kDab30, 12, every_thread);
    })->Unit(benchmark::kMicrosecond);
    reg("dab_r30_s12_plain", [](benchmark::State& s) {
        bench_plain(s, kDab30, 12);
    })->Unit(benchmark::kMicrosecond);
    reg("dab_r100_s60", [&](benchmark::State& s) {
        bench_fast(s, kDab100, 60, every_thread);
    })->Unit(benchmark::kMicrosecond);
    reg("dab_r100_s60_plain", [](benchmark::State& s) {
        bench_plain(s, kDab100, 60);
    })->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    pixveil::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatios, all measured in this run (%u usable cores, %u hardware threads):\n",
                all_threads, std::thread::hardware_concurrency());
    print_ratio(reporter, "whole 24 MP, s = 12, 1 thread / memcpy", "mosaic_24mp_s12_1_thread",
                "memcpy_24mp");
    print_ratio(reporter, "whole 24 MP, s = 12, all threads / memcpy",
                "mosaic_24mp_s12_all_threads", "memcpy_24mp");
    print_ratio(reporter, "whole 24 MP, s = 12, one thread per hardware thread / usable cores",
                "mosaic_24mp_s12_hardware_threads", "mosaic_24mp_s12_all_threads");
    print_ratio(reporter, "whole 24 MP, s = 12, SSE2 only, 1 thread / memcpy",
                "mosaic_24mp_s12_sse2_1_thread", "memcpy_24mp");
    print_ratio(reporter, "whole 24 MP, s = 4, 1 thread / memcpy", "mosaic_24mp_s4_1_thread",
                "memcpy_24mp");
    print_ratio(reporter, "whole 24 MP, s = 60, 1 thread / memcpy", "mosaic_24mp_s60_1_thread",
                "memcpy_24mp");
    print_ratio(reporter, "whole 24 MP, s = 12, plain / memcpy",
                "mosaic_24mp_s12_plain/iterations:2", "memcpy_24mp");
    print_ratio(reporter, "whole 24 MP, s = 12, plain / fast 1 thread",
                "mosaic_24mp_s12_plain/iterations:2", "mosaic_24mp_s12_1_thread");
    print_ratio(reporter, "whole 24 MP, s = 12, plain / fast all threads",
                "mosaic_24mp_s12_plain/iterations:2", "mosaic_24mp_s12_all_threads");
    print_ratio(reporter, "copy of the picture (fresh pages) / memcpy", "copy_picture_24mp",
                "memcpy_24mp");
    print_ratio(reporter, "dab r = 30 (61 x 61), s = 12: plain / fast", "dab_r30_s12_plain",
                "dab_r30_s12");
    print_ratio(reporter, "dab r = 100 (201 x 201), s = 60: plain / fast", "dab_r100_s60_plain",
                "dab_r100_s60");
    benchmark::Shutdown();
    return 0;
}
