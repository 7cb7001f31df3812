// One frame of the canvas while nothing changes (the pointer hovering over the picture, the
// brush ring following it) at 1, 24 and 96 megapixels and for a 100-megapixel panorama held in
// two textures. The view paints only the visible part, so its cost should not grow with the
// picture: the ratios against the 1-megapixel frame are expected to stay near 1.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <string>

#include "bench_pictures.h"
#include "headless_frame.h"
#include "ratio_reporter.h"
#include "ui/canvas_view.h"

namespace pixveil::bench {
namespace {

struct Size {
    const char* label;
    uint32_t width, height;
};
constexpr Size kSizes[] = {
    {"1MP", 1200, 800}, {"24MP", 6000, 4000}, {"96MP", 12000, 8000}, {"100MP_tiled", 20000, 5000}};

std::string name(const Size& s) {
    return std::string("canvas_frame/") + s.label;
}

// The canvas alone in a window where the central panel would be, as frame_update lays it out.
void canvas_frame(test::HeadlessFrame& frame) {
    frame.platform.repaint_requested = false;
    frame.platform.begin_frame();
    ImGui::SetNextWindowPos(ImVec2(200, 0));
    ImGui::SetNextWindowSize(ImVec2(1400, 1000));
    ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    AppState& state = frame.state;
    canvas_ui({state.document, state.tools, state.view, state.gesture, state.display,
               state.detection.suggestions, state.tasks.busy()},
              frame.platform.textures, frame.platform.widgets);
    ImGui::End();
    ImGui::Render();
}

void idle_canvas_frame(benchmark::State& bench, Size size) {
    test::HeadlessFrame frame(1600, 1000);
    open_for_bench(frame.state.document, noise_picture(size.width, size.height));
    frame.state.view.zoom = frame.state.view.last_zoom = 2.0f;
    frame.move_mouse(700, 400);
    canvas_frame(frame);  // builds the texture once, as the first frame after opening does
    canvas_frame(frame);
    for (auto _ : bench) {
        canvas_frame(frame);
    }
    bench.counters["tiles"] = double(frame.state.display.display_texture->tiles().size());
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil::bench;
    for (const Size& s : kSizes) {
        benchmark::RegisterBenchmark(name(s).c_str(), idle_canvas_frame, s)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nIdle canvas frame against the 1MP one (expected: about 1)\n");
    for (const Size& s : kSizes) {
        reporter.print_ratio(("  " + std::string(s.label) + " / 1MP").c_str(), name(s),
                             name(kSizes[0]));
    }
    benchmark::Shutdown();
    return 0;
}
