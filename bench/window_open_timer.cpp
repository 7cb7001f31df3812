// Times opening a picture file in the real window, against decoding it alone in the same run:
//   window = from the end of a drawn frame, after which the file arrives as a drop (the way the
//            command line and drag and drop hand files over), to the end of the first frame
//            that has drawn the new picture (glFinish), through the shell's own loop, frames
//            and OpenGL texture store;
//   decode = read_picture_file of the same file.
// The file is opened REPS times in one window, each decode timed between two of them; the
// medians and their ratio are printed, one "key value" line per figure, in milliseconds.
// Needs a display (run it under xvfb-run).
//
//   window_open_timer FILE REPS
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "fileio/open_image.h"
#include "plain_timing.h"
#include "shell/app_state.h"
#include "shell/platform.h"
#include "shell/window_shell.h"

namespace pixveil::bench {
namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "window_open_timer: %s\n", what.c_str());
    std::exit(1);
}

double decode_ms(const std::filesystem::path& file) {
    const Clock::time_point start = Clock::now();
    const OpenResult result = read_picture_file(file);
    const double ms = ms_since(start);
    if (const auto* failure = std::get_if<OpenFailure>(&result))
        fail(file.string() + ": " + failure->description);
    return ms;
}

int run(const std::filesystem::path& file, int reps) {
    std::vector<double> window, decode;
    uint64_t serial_before = 0;
    bool opening = false;
    Clock::time_point start;
    ShellHooks hooks;
    hooks.after_frame = [&](AppState& state, Platform& platform) {
        const bool shown = state.document.picture_serial > serial_before &&
                           state.display.display_texture &&
                           state.display.picture_serial == state.document.picture_serial;
        if (opening) {
            if (state.status_message && !state.tasks.busy()) fail(*state.status_message);
            if (!shown) return;
            glFinish();  // drawn, not merely queued
            window.push_back(ms_since(start));
            opening = false;
        }
        if (int(window.size()) == reps) {
            platform.close_window = true;
            return;
        }
        decode.push_back(decode_ms(file));
        serial_before = state.document.picture_serial;
        platform.dropped_file = file;
        platform.repaint_requested = true;  // the loop would otherwise wait for input
        opening = true;
        glFinish();
        start = Clock::now();
    };
    std::string error;
    if (!run_window_shell(error, hooks)) fail("the window shell did not start: " + error);
    if (int(window.size()) != reps) fail("the window closed before every open was shown");
    const double w = median(window), d = median(decode);
    std::printf("window_open_ms %.1f\ndecode_ms %.1f\nratio %.3f\n", w, d, w / d);
    return 0;
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_open_timer FILE REPS\n");
        return 2;
    }
    const int reps = std::atoi(argv[2]);
    if (reps <= 0) pixveil::bench::fail("REPS must be a positive number");
    return pixveil::bench::run(argv[1], reps);
}
