// The tiled undo history at 24 megapixels: the memory it holds after 50 brush strokes, in
// layers' worth, and the time of a snapshot, an undo and a redo against plain copies of a
// whole layer, which is what every one of them would cost with full snapshots.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_pictures.h"
#include "copying_texture_store.h"
#include "editing/history.h"
#include "editing/regions.h"
#include "ratio_reporter.h"
#include "ui/display_texture.h"

namespace pixveil::bench {
namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000;  // 24 MP
constexpr int kDabsPerStroke = 15;

// Bytes the history holds: every distinct tile once, plus each entry's list of tiles.
size_t history_bytes(const Document& state) {
    std::unordered_set<const LayerTile*> seen;
    size_t bytes = 0;
    for (const HistoryEntry& entry : state.history) {
        bytes += sizeof(HistoryEntry) + entry.pixels.capacity() * sizeof(entry.pixels[0]);
        for (const auto& tile : entry.pixels) {
            if (tile && seen.insert(tile.get()).second)
                bytes += sizeof(LayerTile) + tile->pixels.size();
        }
    }
    return bytes;
}

// One brush stroke of r = 30: a short drag of dabs, then its end.
void brush_stroke(Document& doc, uint64_t& k) {
    for (int d = 0; d < kDabsPerStroke; ++d)
        apply_brush_dab(doc, drag_point(k++, kWidth, kHeight), 30, 12);
    push_history(doc);
    k += 40;  // the next stroke starts elsewhere
}

void opened(Document& doc) {
    open_for_bench(doc, noise_picture(kWidth, kHeight));
}

void history_after_50_strokes(benchmark::State& bench) {
    double layers = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        Document state;
        opened(state);
        uint64_t k = 0;
        bench.ResumeTiming();
        for (int s = 0; s < 50; ++s)
            brush_stroke(state, k);
        bench.PauseTiming();
        layers = double(history_bytes(state)) / (double(kWidth) * kHeight * 4);
        bench.ResumeTiming();
    }
    bench.counters["history_layers"] = layers;
    bench.counters["full_copy_layers"] = double(kHistoryLimit);
}

// A snapshot at the end of a stroke that changed one dab's worth of the layer.
void push_after_dab(benchmark::State& bench) {
    Document state;
    opened(state);
    uint64_t k = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        const PixelPos p = drag_point(k++ * 7, kWidth, kHeight);
        apply_brush_dab(state, p, 30, 12);
        bench.ResumeTiming();
        push_history(state);
    }
}

// Undo and redo of the newest of 50 strokes, the layer alone and with the display update.
void undo_redo(benchmark::State& bench, bool with_display) {
    CopyingTextureStore store;
    Document state;
    opened(state);
    uint64_t k = 0;
    for (int s = 0; s < 50; ++s)
        brush_stroke(state, k);
    DisplayTexture display;
    refresh_display_texture(display, state, store);
    for (auto _ : bench) {
        undo(state);
        if (with_display) refresh_display_texture(display, state, store);
        redo(state);
        if (with_display) refresh_display_texture(display, state, store);
    }
    benchmark::DoNotOptimize(state.edit_layer->tile(0));
}

// What a full snapshot, undo or redo copies: one whole layer.
void layer_copy(benchmark::State& bench) {
    std::vector<uint8_t> from(size_t(kWidth) * kHeight * 4, 1), to(from.size());
    for (auto _ : bench) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil::bench;
    benchmark::RegisterBenchmark("history_after_50_strokes/24MP", history_after_50_strokes)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("push_history_after_dab/24MP", push_after_dab)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("undo_redo/24MP", undo_redo, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("undo_redo_with_display/24MP", undo_redo, true)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("layer_copy/24MP", layer_copy)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAgainst one plain copy of a 24MP layer (a full snapshot, undo or redo)\n");
    reporter.print_ratio("  push_history after one dab", "push_history_after_dab/24MP",
                         "layer_copy/24MP");
    const double copy = reporter.seconds("layer_copy/24MP");
    for (const char* n : {"undo_redo/24MP", "undo_redo_with_display/24MP"}) {
        const double t = reporter.seconds(n);
        if (t >= 0 && copy > 0) {
            std::printf("  %-56s %10.4f  (%s / two layer copies)\n", n, t / (2 * copy), n);
        }
    }
    benchmark::Shutdown();
    return 0;
}
