// Time from start to the first drawn frame: run_window_shell from its call to the end of the
// first frame (window, OpenGL context, Dear ImGui, the fonts with the system's Japanese font,
// the side panel and the canvas placeholder, drawn and finished), against a bare GLFW window
// with an OpenGL 3 context that clears and swaps once. Each iteration is one whole start; the
// shutdown that follows is not timed. Needs a display (run it under xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <imgui.h>

#include "ratio_reporter.h"
#include "shell/app_state.h"
#include "shell/install_fonts.h"
#include "shell/platform.h"
#include "shell/system_font_source.h"
#include "shell/window_shell.h"

namespace pixveil::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgramStart = "first_frame/pixveil";
constexpr const char* kBareWindow = "first_frame/bare_glfw_window";
constexpr const char* kFontsAlone = "first_frame/fonts_and_atlas_alone";
constexpr double kTargetSeconds = 0.5;
// A start takes a few hundred milliseconds: a fixed number of starts keeps the run short while
// the mean still settles.
constexpr int kStarts = 20;

// The name Google Benchmark reports a run under.
std::string run_name(const char* base) {
    return std::string(base) + "/iterations:" + std::to_string(kStarts) + "/manual_time";
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the first frame was drawn with, read inside it.
struct FirstFrameFonts {
    bool japanese_font = false;
    int atlas_width = 0;
    int atlas_height = 0;
};

FirstFrameFonts fonts_of(const AppState& state) {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return {!state.fonts.os_font_bytes.empty(), atlas->TexWidth, atlas->TexHeight};
}

void program_first_frame(benchmark::State& bench, FirstFrameFonts& fonts) {
    double first_start = -1.0;
    double slowest_start = 0.0;
    for (auto _ : bench) {
        std::optional<double> first_frame;
        ShellHooks hooks;
        Clock::time_point start;
        hooks.after_frame = [&](AppState& state, Platform& platform) {
            if (first_frame) return;
            glFinish();  // the frame is drawn, not merely queued
            first_frame = seconds_since(start);
            fonts = fonts_of(state);
            // Ends the loop after this frame, as a confirmed close does; the idle window waits
            // for events with no time limit, so nothing else would.
            platform.close_window = true;
        };
        std::string error;
        start = Clock::now();
        if (!run_window_shell(error, hooks)) {
            bench.SkipWithError(("the window shell did not start: " + error).c_str());
            return;
        }
        if (!first_frame) {
            bench.SkipWithError("the window closed before a frame was drawn");
            return;
        }
        bench.SetIterationTime(*first_frame);
        if (first_start < 0) first_start = *first_frame;
        slowest_start = std::max(slowest_start, *first_frame);
    }
    // The first start of the process pays for what later starts find ready (libraries that
    // initialise once per process, the shader compiler's first use), as a fresh program does.
    bench.counters["first_start_ms"] = first_start * 1e3;
    bench.counters["slowest_ms"] = slowest_start * 1e3;
    bench.counters["japanese_font"] = fonts.japanese_font ? 1.0 : 0.0;
    bench.counters["atlas_w"] = fonts.atlas_width;
    bench.counters["atlas_h"] = fonts.atlas_height;
}

// The font part of the first frame without a window: fontconfig's lookup, reading the font
// file, and rasterising the atlas (the texture upload is not included).
void fonts_alone(benchmark::State& bench) {
    for (auto _ : bench) {
        const Clock::time_point start = Clock::now();
        ImGuiContext* context = ImGui::CreateContext();
        SystemFontSource source;
        FontAtlasSetup setup;
        install_fonts(setup, source);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        benchmark::DoNotOptimize(pixels);
        bench.SetIterationTime(seconds_since(start));
        ImGui::DestroyContext(context);
    }
}

// The least any OpenGL program here pays: the window system, a window with the same context
// hints as the shell's, one clear and one swap.
void bare_window_first_frame(benchmark::State& bench) {
    for (auto _ : bench) {
        const Clock::time_point start = Clock::now();
        if (!glfwInit()) {
            bench.SkipWithError("the window system could not be initialised");
            return;
        }
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        glfwWindowHint(GLFW_SAMPLES, 0);
        glfwWindowHint(GLFW_DEPTH_BITS, 0);
        glfwWindowHint(GLFW_STENCIL_BITS, 0);
        // The shell's default window size.
        GLFWwindow* window = glfwCreateWindow(1280, 800, "bare", nullptr, nullptr);
        if (!window) {
            glfwTerminate();
            bench.SkipWithError("no window with an OpenGL 3 context");
            return;
        }
        glfwMakeContextCurrent(window);
        glfwSwapInterval(1);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glfwSwapBuffers(window);
        glFinish();
        bench.SetIterationTime(seconds_since(start));
        glfwDestroyWindow(window);
        glfwTerminate();
    }
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil::bench;
    benchmark::RegisterBenchmark(kBareWindow, bare_window_first_frame)
        ->UseManualTime()
        ->Iterations(kStarts)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kFontsAlone, fonts_alone)
        ->UseManualTime()
        ->Iterations(kStarts)
        ->Unit(benchmark::kMillisecond);
    FirstFrameFonts fonts;
    benchmark::RegisterBenchmark(
        kProgramStart, [&fonts](benchmark::State& bench) { program_first_frame(bench, fonts); })
        ->UseManualTime()
        ->Iterations(kStarts)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double first_frame = reporter.seconds(run_name(kProgramStart));
    std::printf("\nStart to first drawn frame, Japanese font included (target: <= %.1f s)\n",
                kTargetSeconds);
    if (first_frame >= 0) {
        std::printf("  %-56s %10.1f ms\n", "pixveil", first_frame * 1e3);
        if (!fonts.japanese_font) {
            std::printf("  (no Japanese font was found: this figure leaves it out)\n");
        }
        std::printf("  %-56s %4d x %d\n", "font atlas", fonts.atlas_width, fonts.atlas_height);
    }
    reporter.print_ratio("  pixveil / bare GLFW window", run_name(kProgramStart),
                         run_name(kBareWindow));
    reporter.print_ratio("  fonts and atlas alone / pixveil", run_name(kFontsAlone),
                         run_name(kProgramStart));
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
