// Saving a 24-megapixel photo-like picture as PNG: the banded encoder on 1, 2 and every usable
// core against libspng writing the same picture in one stream with the settings the program
// used before (level 1, run-length matching, adaptive filters), all in one run. Besides the
// time ratios it prints each file's size against libspng's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_pictures.h"
#include "editing/rgba_image.h"
#include "editing/usable_cores.h"
#include "fileio/png_codec.h"
#include "library_codecs.h"
#include "ratio_reporter.h"

namespace pixveil::bench {
namespace {

// Times one libspng baseline and one banded run per thread count over a single shared picture,
// then joins the results by benchmark name. Each body leaves its latest encoded size in a map
// under its plain name, while the reporter keeps seconds per iteration under the name the library
// reports. The ratios and the size table are therefore printed only after all the runs have
// finished.
constexpr uint32_t kWidth = 6000, kHeight = 4000;  // 24 MP

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil;
    using namespace pixveil::bench;
    const RgbaImage picture = photo_like_picture(kWidth, kHeight);
    const unsigned cores = usable_cores();
    std::map<std::string, size_t> sizes;

    // Wall time counts here, since CPU time of the calling thread would miss work done on other
    // threads. UseRealTime also appends "/real_time" to the reported name, so the lookups below
    // must carry that suffix.
    auto reg = [](const std::string& name, auto&& fn) {
        return benchmark::RegisterBenchmark(name.c_str(), fn)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    reg("libspng_one_stream", [&](benchmark::State& s) {
        for (auto _ : s) {
            std::vector<uint8_t> png = test::libspng_encode(picture, 1);
            benchmark::DoNotOptimize(png.data());
            sizes["libspng_one_stream"] = png.size();
        }
    });
    std::vector<unsigned> thread_counts = {1, 2};
    // The guard keeps names unique: 8 cores give 1, 2 and 8 threads, while 2 cores add nothing.
    if (cores > 2) thread_counts.push_back(cores);
    for (unsigned threads : thread_counts) {
        const std::string name = "banded_" + std::to_string(threads) + "_threads";
        // threads and name are copied because the body runs later, in RunSpecifiedBenchmarks, when
        // these loop variables are gone.
        reg(name, [&, threads, name](benchmark::State& s) {
            for (auto _ : s) {
                std::vector<uint8_t> png;
                std::string error;
                if (!encode_png(picture, png, error, PngEncodeOptions{threads, 0})) {
                    // A run that ends in an error is not recorded by the reporter, so its ratio is
                    // left out below.
                    s.SkipWithError(error.c_str());
                    return;
                }
                benchmark::DoNotOptimize(png.data());
                sizes[name] = png.size();
            }
        });
    }

    // Initialize removes the flags it knows from argv, so whatever remains is unrecognised.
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
        // Converting to double before subtracting keeps a smaller file's difference negative,
        // where size_t would wrap: 99 bytes against 100 prints -1.0000 %.
        std::printf("%-40s %12zu  %+.4f %%\n", name.c_str(), size,
                    baseline ? 100.0 * (double(size) - double(baseline)) / double(baseline) : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
