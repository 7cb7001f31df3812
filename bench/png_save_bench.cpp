// Saving a 24-megapixel photo-like picture as PNG: the banded encoder on 1, 2 and every usable
// core against libspng writing the same picture in one stream with the settings the program
// used before (level 1, run-length matching, adaptive filters), all in one run. Besides the
// time ratios it prints each file's size against libspng's.
#include <benchmark/benchmark.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "editing/rgba_image.h"
#include "editing/usable_cores.h"
#include "fileio/png_codec.h"
#include "ratio_reporter.h"

namespace pixveil::bench {
namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000;  // 24 MP

// Smooth gradients and soft waves with a little sensor-like noise in every channel.
RgbaImage make_photo() {
    RgbaImage image = make_blank_image(kWidth, kHeight);
    uint32_t state = 12345;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            const int noise[3] = {int(state & 15) - 8, int(state >> 4 & 15) - 8,
                                  int(state >> 8 & 15) - 8};
            const double wave = std::sin(x * 0.004) * std::cos(y * 0.003);
            const int base[3] = {int(40 + 170.0 * x / kWidth), int(30 + 150.0 * y / kHeight),
                                 int(128 + 90 * wave)};
            uint8_t* px = image.pixels.data() + image.offset(x, y);
            for (int c = 0; c < 3; ++c)
                px[c] = uint8_t(std::clamp(base[c] + noise[c], 0, 255));
            px[3] = 255;
        }
    }
    return image;
}

std::vector<uint8_t> libspng_save(const RgbaImage& image) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL);
    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    int rc = spng_encode_image(ctx, image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                               SPNG_ENCODE_FINALIZE);
    size_t length = 0;
    auto* buffer = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &length, &rc));
    std::vector<uint8_t> png;
    if (buffer) png.assign(buffer, buffer + length);
    std::free(buffer);
    spng_ctx_free(ctx);
    return png;
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil;
    using namespace pixveil::bench;
    const RgbaImage picture = make_photo();
    const unsigned cores = usable_cores();
    std::map<std::string, size_t> sizes;

    auto reg = [](const std::string& name, auto&& fn) {
        return benchmark::RegisterBenchmark(name.c_str(), fn)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    reg("libspng_one_stream", [&](benchmark::State& s) {
        for (auto _ : s) {
            std::vector<uint8_t> png = libspng_save(picture);
            benchmark::DoNotOptimize(png.data());
            sizes["libspng_one_stream"] = png.size();
        }
    });
    std::vector<unsigned> thread_counts = {1, 2};
    if (cores > 2) thread_counts.push_back(cores);
    for (unsigned threads : thread_counts) {
        const std::string name = "banded_" + std::to_string(threads) + "_threads";
        reg(name, [&, threads, name](benchmark::State& s) {
            for (auto _ : s) {
                std::vector<uint8_t> png;
                std::string error;
                if (!encode_png(picture, png, error, PngEncodeOptions{threads, 0})) {
                    s.SkipWithError(error.c_str());
                    return;
                }
                benchmark::DoNotOptimize(png.data());
                sizes[name] = png.size();
            }
        });
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatios, all measured in this run (%u usable cores, %u hardware threads):\n",
                cores, std::thread::hardware_concurrency());
    const double baseline_seconds = reporter.seconds("libspng_one_stream/real_time");
    for (unsigned threads : thread_counts) {
        const double t =
            reporter.seconds("banded_" + std::to_string(threads) + "_threads/real_time");
        if (t < 0 || baseline_seconds <= 0) continue;  // filtered out of this run
        std::printf(
            "  24 MP PNG save, %2u threads / libspng one stream: %6.3f   (%.0f ms / %.0f ms)\n",
            threads, t / baseline_seconds, t * 1e3, baseline_seconds * 1e3);
    }
    std::printf("\nSizes (bytes):\n");
    const size_t baseline = sizes["libspng_one_stream"];
    for (const auto& [name, size] : sizes) {
        std::printf("%-40s %12zu  %+.4f %%\n", name.c_str(), size,
                    baseline ? 100.0 * (double(size) - double(baseline)) / double(baseline) : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
