// The real program with a light timing hook, for scripts/time-real-window.sh, which drives it
// under Xvfb with xdotool as a person would and times what the window shows.
//
// window_timer runs run_program exactly as the program's entry point does, with an after_frame
// hook that finishes the frame's drawing (glFinish) and appends one line to LOG: the
// CLOCK_REALTIME time the frame was done, and what the driver waits on and measures with (the
// picture's size and serial, the display texture's picture serial and generation, the edit
// generation, the history, the tool, the zoom, the rectangle being dragged, the displayed size
// and where the controls lie). Nothing of the picture's pixels is read, so a frame costs the
// hook almost nothing.
//
// The baselines are measured in the same process and in the window's own OpenGL context, when
// the driver asks for them: it writes "baseline FILE REPS" to LOG.request and wakes a frame; the
// hook of that frame renames the request away, measures and appends
//   baseline file=FILE decode_ms=D compose_upload_ms=C
// (medians of REPS): D = read_picture_file of FILE (the program's own reading and decoding, as
// an open does on its worker); P = the same with a progress callback that only counts its calls
// (an open reports progress; the line gives P and the count as decode_progress_ms and
// progress_calls); C = compose_layers of two plain pictures of that size into a
// fresh one plus one glTexSubImage2D of it whole through the program's texture store, then
// glFinish.
//
//   window_timer LOG
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <GL/gl.h>

#include "editing/layers.h"
#include "fileio/open_image.h"
#include "plain_timing.h"
#include "shell/app_state.h"
#include "shell/platform.h"
#include "shell/program.h"
#include "ui/canvas_geometry.h"
#include "ui/gl_texture_store.h"
#include "ui/interface_texts.h"
#include "ui/widget_registry.h"

namespace pixveil::bench {
namespace {

// The controls the driver uses, under plain keys for the log.
struct LoggedControl {
    const char* key;
    const char* label;
};
constexpr LoggedControl kControls[] = {{"open", text::kOpen},
                                       {"rect_tool", text::kRectSelect},
                                       {"zoom_out", text::kZoomOut},
                                       {"canvas", "##canvas"},
                                       {"discard", "##unsaved_discard"}};

void put_rect(std::ostream& out, const char* key, float x0, float y0, float x1, float y1) {
    out << ' ' << key << '=' << x0 << ',' << y0 << ',' << x1 << ',' << y1;
}

std::string frame_line(uint64_t frame, const AppState& state, const Platform& platform) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char time_text[32];
    std::snprintf(time_text, sizeof time_text, "%lld.%06ld", static_cast<long long>(now.tv_sec),
                  now.tv_nsec / 1000);

    const Document& doc = state.document;
    std::ostringstream out;
    out.precision(9);
    out << "frame " << frame << " t=" << time_text;
    if (doc.source_image) {
        const RgbaImage& image = *doc.source_image;
        out << " image=" << image.width << ',' << image.height;
        // What the canvas shows the picture as, in screen points (one pixel a point here).
        const float scale = state.view.zoom;
        out << " shown=" << float(image.width) * scale << ',' << float(image.height) * scale;
    } else {
        out << " image=none shown=none";
    }
    out << " serial=" << doc.picture_serial << " gen=" << doc.edit_generation
        << " tex=" << (state.display.display_texture ? 1 : 0)
        << " tex_serial=" << state.display.picture_serial
        << " tex_gen=" << state.display.texture_generation << " history=" << doc.history.size()
        << " index=" << doc.history_index << " busy=" << (state.tasks.busy() ? 1 : 0)
        << " tool=" << int(state.tools.tool) << " zoom=" << state.view.zoom
        << " stroke=" << (state.gesture.stroke_active ? 1 : 0);
    const auto* drag = std::get_if<RectangleDrag>(&state.gesture.progress);
    if (drag && drag->rect_start && drag->rect_end) {
        out << " drag=" << drag->rect_start->x << ',' << drag->rect_start->y << ','
            << drag->rect_end->x << ',' << drag->rect_end->y;
    } else {
        out << " drag=none";
    }
    for (const LoggedControl& control : kControls) {
        if (auto r = platform.widgets.find(control.label)) {
            put_rect(out, control.key, r->x0, r->y0, r->x1, r->y1);
        }
    }
    out << " end\n";
    return out.str();
}

// Two plain pictures of the source's size: the source itself and a layer that covers every
// 16th pixel, as the stand-in benchmarks compose them.
RgbaImage sparse_layer(uint32_t width, uint32_t height) {
    RgbaImage layer = make_blank_image(width, height);
    for (size_t i = 3; i < layer.pixels.size(); i += 64)
        layer.pixels[i] = 255;
    return layer;
}

// Measures the baselines for `file` in the current OpenGL context and returns the log line.
std::string measure_baselines(const std::string& file, int reps) {
    std::vector<double> decode_times;
    std::optional<RgbaImage> picture;
    for (int i = 0; i < reps; ++i) {
        const Clock::time_point start = Clock::now();
        OpenResult result = read_picture_file(file);
        decode_times.push_back(ms_since(start));
        if (auto* failure = std::get_if<OpenFailure>(&result)) {
            return "baseline file=" + file + " error=" + failure->description + " end\n";
        }
        picture = std::move(std::get<OpenedPicture>(result).picture);
    }
    std::vector<double> progress_times;
    size_t progress_calls = 0;
    for (int i = 0; i < reps; ++i) {
        size_t calls = 0;
        const Clock::time_point start = Clock::now();
        OpenResult result = read_picture_file(file, [&calls](float) { ++calls; });
        progress_times.push_back(ms_since(start));
        progress_calls = calls;
    }
    const RgbaImage& source = *picture;
    const RgbaImage layer = sparse_layer(source.width, source.height);

    std::vector<double> compose_times;
    GlTextureStore textures(nullptr);
    const TextureId id = textures.create_texture("baseline", source.width, source.height,
                                                 source.pixels.data(), source.width);
    if (id == 0) return "baseline file=" + file + " error=no-texture end\n";
    glFinish();
    for (int i = 0; i < reps; ++i) {
        const Clock::time_point start = Clock::now();
        const RgbaImage composed = compose_layers(source, &layer);
        textures.update_texture(id, 0, 0, source.width, source.height, composed.pixels.data(),
                                source.width);
        glFinish();
        compose_times.push_back(ms_since(start));
    }
    textures.release_texture(id);
    glFinish();

    std::ostringstream out;
    out.precision(4);
    out << std::fixed << "baseline file=" << file << " decode_ms=" << median(decode_times)
        << " decode_progress_ms=" << median(progress_times) << " progress_calls=" << progress_calls
        << " compose_upload_ms=" << median(compose_times) << " reps=" << reps << " end\n";
    return out.str();
}

// Takes the driver's request, if there is one: renamed away first, so it is done only once.
std::optional<std::string> take_request(const std::string& log_path) {
    const std::string request = log_path + ".request";
    const std::string taken = request + ".taken";
    if (std::rename(request.c_str(), taken.c_str()) != 0) return std::nullopt;
    std::ifstream in(taken);
    std::string line;
    std::getline(in, line);
    std::remove(taken.c_str());
    return line;
}

std::string answer(const std::string& request) {
    std::istringstream in(request);
    std::string verb, file;
    int reps = 0;
    in >> verb >> file >> reps;
    if (verb != "baseline" || file.empty() || reps <= 0) {
        return "request error=unknown:" + request + " end\n";
    }
    return measure_baselines(file, reps);
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil;
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_timer LOG\n");
        return 2;
    }
    const std::string log_path = argv[1];
    std::FILE* log = std::fopen(log_path.c_str(), "a");
    if (!log) {
        std::perror(log_path.c_str());
        return 1;
    }
    ShellHooks hooks;
    hooks.after_frame = [log, log_path, frame = uint64_t(0)](AppState& state,
                                                             Platform& platform) mutable {
        glFinish();  // the frame is drawn, not merely queued
        if (frame == 0) {
            const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            std::fprintf(log, "gl renderer=%s\n", renderer ? renderer : "unknown");
        }
        const std::string line = bench::frame_line(++frame, state, platform);
        std::fputs(line.c_str(), log);
        std::fflush(log);
        if (std::optional<std::string> request = bench::take_request(log_path)) {
            const std::string result = bench::answer(*request);
            std::fputs(result.c_str(), log);
            std::fflush(log);
        }
    };
    const int status = run_program(hooks);
    std::fclose(log);
    return status;
}
