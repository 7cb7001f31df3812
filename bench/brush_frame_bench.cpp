// One brush frame (a dab of radius 30 plus the display update it causes) at 6, 24 and 96
// megapixels, against a full composition and full upload of the same picture, which is what
// every brush frame would cost if the display were rebuilt whole.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_pictures.h"
#include "copying_texture_store.h"
#include "editing/layers.h"
#include "editing/regions.h"
#include "ratio_reporter.h"
#include "ui/display_texture.h"

namespace pixveil::bench {
namespace {

// The label is part of each benchmark's name, and main rebuilds the same name to look up results
// for the ratios.
struct Size {
    const char* label;
    uint32_t width, height;
};
// Each step doubles both sides and so quadruples the pixels. main picks entries 0 and 2 for the
// 96MP against 6MP ratio, so the order matters.
constexpr Size kSizes[] = {{"6MP", 3000, 2000}, {"24MP", 6000, 4000}, {"96MP", 12000, 8000}};

void brush_frame(benchmark::State& bench, Size size) {
    CopyingTextureStore store;
    Document doc;
    DisplayTexture display;
    open_for_bench(doc, noise_picture(size.width, size.height));
    // Doing this before the loop keeps the cost of the full build out of the timed frames.
    refresh_display_texture(display, doc, store);  // opening builds the whole texture once
    uint64_t k = 0;
    for (auto _ : bench) {
        // At 3000 x 2000 a row holds (3000 - 80) / 12 = 243 dabs, so k = 243 starts the second row
        // at (40, 110). The margin of 40 exceeds the radius of 30, which keeps the whole disc
        // inside the picture.
        apply_brush_dab(doc, drag_point(k++, size.width, size.height), 30, 12);
        refresh_display_texture(display, doc, store);
    }
    benchmark::DoNotOptimize(display.texture_generation);
}

void full_compose_upload(benchmark::State& bench, Size size) {
    CopyingTextureStore store;
    Document doc;
    DisplayTexture display;
    open_for_bench(doc, noise_picture(size.width, size.height));
    refresh_display_texture(display, doc, store);
    // The reference stays usable through the loop because nothing there refreshes the display. The
    // tiles give the layout to upload.
    const TextureHandle& handle = *display.display_texture;
    for (auto _ : bench) {
        const RgbaImage composed = compose_layers(*doc.source_image, *doc.edit_layer);
        for (const TextureTile& tile : handle.tiles()) {
            // The source pointer is the tile's top-left pixel inside the whole picture, so the
            // picture's width is passed as the row length, not the tile's.
            store.update_texture(tile.id, 0, 0, tile.width, tile.height,
                                 &composed.pixels[composed.offset(tile.x, tile.y)], composed.width);
        }
        benchmark::DoNotOptimize(composed.pixels.data());
    }
}

std::string name(const char* what, const Size& s) {
    return std::string(what) + "/" + s.label;
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil::bench;
    for (const Size& s : kSizes) {
        benchmark::RegisterBenchmark(name("brush_frame", s).c_str(), brush_frame, s)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(name("full_compose_upload", s).c_str(), full_compose_upload, s)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nBrush frame against a full compose + upload (target at 24MP: <= 0.02)\n");
    for (const Size& s : kSizes) {
        reporter.print_ratio(("  " + std::string(s.label)).c_str(), name("brush_frame", s),
                             name("full_compose_upload", s));
    }
    std::printf("Brush frame at 96MP against 6MP (target: <= 1.5)\n");
    reporter.print_ratio("  96MP / 6MP", name("brush_frame", kSizes[2]),
                         name("brush_frame", kSizes[0]));
    benchmark::Shutdown();
    return 0;
}
