// The release frame of a rectangle over the whole picture (the mosaic written into the layer,
// the history entry, the display brought up to date), at 24 and 96 megapixels, repeated ten
// times each, with the memory it writes either cold (freed back to the system before each run,
// as after opening another picture) or reused (the previous rectangle's, undone). Beside it the
// same frame as it was made before, the mosaic first composed into a picture of its own size
// and then copied into the layer. Printed: each frame's slowest run over its fastest (target
// <= 1.5) and the tile-writing frame over the one with a full-size result.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "copying_texture_store.h"
#include "editing/history.h"
#include "editing/mosaic.h"
#include "editing/regions.h"
#include "ratio_reporter.h"
#include "ui/display_texture.h"

namespace pixveil::bench {
namespace {

struct Size {
    const char* name;
    uint32_t width, height;
};
constexpr Size kSizes[] = {{"24MP", 6000, 4000}, {"96MP", 12000, 8000}};
constexpr uint32_t kBlock = 24;
constexpr int kRepetitions = 10;

enum class Memory { Cold, Reused };
enum class Frame { Tiles, FullResult };

// The picture of each size, made once.
const RgbaImage& picture(const Size& size) {
    static std::map<uint32_t, RgbaImage> pictures;
    RgbaImage& p = pictures[size.width];
    if (p.pixels.empty()) p = noise_picture(size.width, size.height);
    return p;
}

// A document with its display, as the window holds them.
struct Editing {
    Document doc;
    CopyingTextureStore store;
    DisplayTexture display;
    explicit Editing(const Size& size) {
        open_for_bench(doc, picture(size));
        refresh_display_texture(display, doc, store);
    }
};

// The rectangle as the frame before this change made it: the mosaic composed whole, then
// copied into the layer's tiles.
void full_result_rectangle(Document& doc) {
    const RgbaImage& source = *doc.source_image;
    const RgbaImage result =
        mosaic_region(source, 0, 0, int32_t(source.width), int32_t(source.height), int32_t(kBlock));
    const PixelRect box{0, 0, int32_t(source.width), int32_t(source.height)};
    doc.edit_layer->write_rect(box, result.pixels.data(), size_t(result.width) * 4);
    record_change(doc, box);
}

void release_frame(benchmark::State& bench, Size size, Memory memory, Frame frame) {
    // Reused: one document for all the runs, its rectangle undone after each. Cold: a fresh
    // one per run, the previous one's memory handed back to the system first.
    static std::unique_ptr<Editing> kept;
    static std::string kept_for;
    const std::string key = std::string(size.name) + (frame == Frame::Tiles ? "t" : "f");
    if (memory == Memory::Cold || kept_for != key) {
        kept.reset();
        malloc_trim(0);
        kept = std::make_unique<Editing>(size);
        kept_for = memory == Memory::Cold ? std::string() : key;
        if (memory == Memory::Reused) {
            // One rectangle made and undone first, so that its memory is there to reuse.
            mosaic_rectangle(kept->doc, {0, 0}, {int32_t(size.width), int32_t(size.height)},
                             kBlock);
            push_history(kept->doc);
            undo(kept->doc);
            refresh_display_texture(kept->display, kept->doc, kept->store);
        }
    }
    Editing& e = *kept;
    for (auto _ : bench) {
        if (frame == Frame::Tiles) {
            mosaic_rectangle(e.doc, {0, 0}, {int32_t(size.width), int32_t(size.height)}, kBlock);
        } else {
            full_result_rectangle(e.doc);
        }
        push_history(e.doc);
        refresh_display_texture(e.display, e.doc, e.store);
    }
    undo(e.doc);
    refresh_display_texture(e.display, e.doc, e.store);
}

// Keeps every run's time, not only the last repetition's.
class RunsReporter : public RatioReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                runs_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
        RatioReporter::ReportRuns(runs);
    }
    const std::vector<double>& times(const std::string& name) { return runs_[name]; }

  private:
    std::map<std::string, std::vector<double>> runs_;
};

std::string name_of(const Size& size, Memory memory, Frame frame) {
    return std::string("release_frame/") + (frame == Frame::Tiles ? "tiles" : "full_result") +
           (memory == Memory::Cold ? "/cold/" : "/reused/") + size.name;
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil::bench;
    for (const Size& size : kSizes) {
        for (const Frame frame : {Frame::Tiles, Frame::FullResult}) {
            for (const Memory memory : {Memory::Cold, Memory::Reused}) {
                benchmark::RegisterBenchmark(name_of(size, memory, frame).c_str(), release_frame,
                                             size, memory, frame)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(1)
                    ->Repetitions(kRepetitions)
                    ->ReportAggregatesOnly(false);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    RunsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const Size& size : kSizes) {
        for (const Memory memory : {Memory::Cold, Memory::Reused}) {
            double fastest[2] = {0, 0};
            for (const Frame frame : {Frame::Tiles, Frame::FullResult}) {
                const std::string name = name_of(size, memory, frame);
                const std::vector<double>& t = reporter.times(name);
                if (t.empty()) continue;
                const auto [lo, hi] = std::minmax_element(t.begin(), t.end());
                fastest[frame == Frame::Tiles ? 0 : 1] = *lo;
                std::printf("%-44s slowest / fastest of %zu = %.3f%s\n", name.c_str(), t.size(),
                            *hi / *lo, frame == Frame::Tiles ? " (target <= 1.5)" : "");
            }
            if (fastest[0] > 0 && fastest[1] > 0) {
                std::printf("%-44s tiles / full result (fastest runs) = %.3f\n",
                            (std::string("release_frame/") +
                             (memory == Memory::Cold ? "cold/" : "reused/") + size.name)
                                .c_str(),
                            fastest[0] / fastest[1]);
            }
        }
    }
    benchmark::Shutdown();
    return 0;
}
