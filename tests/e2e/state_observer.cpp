// The end-to-end test's window into the running program: pixveil_observed runs the program
// exactly as its own entry point does (run_program), with an observer handed to the window
// shell. After every frame the observer writes what the
// test needs to know to one file whose path is fixed when the program is built
// (PIXVEIL_E2E_OBSERVATION_FILE): where each labelled control and the canvas lie on screen,
// and the AppState fields that the test waits for and checks, with a digest of the opened
// picture's pixels. The file is replaced atomically,
// so a reader never sees half of it.
//
// Alongside it, a log of the brush dabs (PIXVEIL_E2E_OBSERVATION_FILE + ".dabs") gets one line
// per change of the dab centre, so the test can compare the stamped dabs with the pointer path.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "gesture_fields.h"
#include "picture_digest.h"
#include "shell/app_state.h"
#include "shell/platform.h"
#include "shell/program.h"
#include "ui/interface_scale.h"
#include "ui/widget_registry.h"

#ifndef PIXVEIL_E2E_OBSERVATION_FILE
#error "PIXVEIL_E2E_OBSERVATION_FILE must name the file the observer writes"
#endif

namespace pixveil {

// The labels of every control the test may look for.
constexpr std::string_view kLabels[] = {"開く",
                                        "保存",
                                        "Undo",
                                        "Redo",
                                        "モード",
                                        "筆",
                                        "選択範囲",
                                        "自由選択",
                                        "筆径",
                                        "##brush_size",
                                        "モザイクサイズ",
                                        "##mosaic_size",
                                        "ズーム",
                                        "##zoom",
                                        "-",
                                        "+",
                                        "全体",
                                        "100%",
                                        "復元防止",
                                        "ファイル: ",
                                        "##status_message",
                                        "##canvas",
                                        "画像を開いてください",
                                        "##work_in_progress",
                                        "変更を保存しますか?",
                                        "##unsaved_save",
                                        "##unsaved_discard",
                                        "##unsaved_cancel"};

// What persists between frames: the frame count, the waits that ended without a frame, the
// last logged dab, and what the last frame wrote.
struct ObserverLog {
    uint64_t frame = 0;
    uint64_t idle_wakes = 0;
    std::optional<PixelPos> last_dab;
    std::string last_frame;
};

// Keeps one line per value: a line break inside a text would start a new key.
std::string one_line(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

void put_text(std::ostream& out, const char* key, const std::optional<std::string>& text) {
    out << "has_" << key << ' ' << (text ? 1 : 0) << '\n';
    out << key << ' ' << (text ? one_line(*text) : std::string()) << '\n';
}

void put_pos(std::ostream& out, const char* key, const std::optional<PixelPos>& p) {
    out << key << ' ';
    if (p) {
        out << p->x << ' ' << p->y;
    } else {
        out << "none";
    }
    out << '\n';
}

// The central panel's content start: the top-left corner of the canvas view.
void put_canvas_view(std::ostream& out) {
    ImGuiWindow* panel = ImGui::FindWindowByName("##central_panel");
    if (!panel) return;
    out << "view_min " << panel->DC.CursorStartPos.x << ' ' << panel->DC.CursorStartPos.y << '\n';
    out << "view_max " << panel->WorkRect.Max.x << ' ' << panel->WorkRect.Max.y << '\n';
}

void log_dab(const AppState& state, ObserverLog& log) {
    if (!test::last_brush_point(state.gesture) ||
        test::last_brush_point(state.gesture) == log.last_dab) {
        log.last_dab = test::last_brush_point(state.gesture);
        return;
    }
    log.last_dab = test::last_brush_point(state.gesture);
    std::ofstream dabs(std::string(PIXVEIL_E2E_OBSERVATION_FILE) + ".dabs", std::ios::app);
    dabs << log.frame << ' ' << test::last_brush_point(state.gesture)->x << ' '
         << test::last_brush_point(state.gesture)->y << '\n';
}

void write_observation(const ObserverLog& log) {
    const std::string path = PIXVEIL_E2E_OBSERVATION_FILE;
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << log.last_frame << "idle_wakes " << log.idle_wakes << '\n';
    }
    std::rename(temporary.c_str(), path.c_str());
}

void observe_frame(const AppState& state, const Platform& platform, ObserverLog& log) {
    ++log.frame;
    log_dab(state, log);

    std::ostringstream out;
    out.precision(9);  // enough for every float to read back exactly
    out << "frame " << log.frame << '\n';
    put_text(out, "status_message", state.status_message);
    put_text(out, "file_path", state.file.file_path);
    put_text(out, "file_name", state.file.file_name);
    out << "tool " << int(state.tools.tool) << '\n';
    out << "brush_size " << state.tools.brush_size << '\n';
    out << "mosaic_size " << state.tools.mosaic_size << '\n';
    out << "secure_mosaic " << int(state.tools.secure_mosaic) << '\n';
    out << "zoom " << state.view.zoom << '\n';
    out << "fitted " << (state.view.fitted ? 1 : 0) << '\n';
    out << "panning " << (state.view.pan_button ? 1 : 0) << '\n';
    out << "interface_scale " << interface_scale() << '\n';
    out << "font_size " << ImGui::GetFontSize() << '\n';
    out << "suggestions " << state.detection.suggestions.size() << '\n';
    out << "detecting " << (state.detection.job.running() ? 1 : 0) << '\n';
    out << "scroll_offset " << state.view.scroll_offset.x << ' ' << state.view.scroll_offset.y
        << '\n';
    out << "history_size " << state.document.history.size() << '\n';
    out << "history_index " << state.document.history_index << '\n';
    out << "edit_generation " << state.document.edit_generation << '\n';
    out << "metadata_chunks " << state.file.metadata.png_chunks.size() << '\n';
    out << "stroke_active " << (state.gesture.stroke_active ? 1 : 0) << '\n';
    put_pos(out, "last_brush_point", test::last_brush_point(state.gesture));
    put_pos(out, "rect_start", test::rect_start(state.gesture));
    put_pos(out, "rect_end", test::rect_end(state.gesture));
    out << "free_count " << test::free_select_points(state.gesture).size() << '\n';
    put_pos(out, "free_last",
            test::free_select_points(state.gesture).empty()
                ? std::nullopt
                : std::optional<PixelPos>(test::free_select_points(state.gesture).back()));
    if (state.document.source_image) {
        out << "image " << state.document.source_image->width << ' '
            << state.document.source_image->height << '\n';
        out << "image_digest " << test::picture_digest(*state.document.source_image) << '\n';
    } else {
        out << "image none\n";
    }
    put_canvas_view(out);
    for (std::string_view label : kLabels) {
        if (auto r = platform.widgets.find(label)) {
            out << "widget " << label << '\t' << r->x0 << ' ' << r->y0 << ' ' << r->x1 << ' '
                << r->y1 << '\n';
        }
    }

    log.last_frame = out.str();
    write_observation(log);
}

}  // namespace pixveil

// Files named on the command line are opened as the program opens them (used to measure a
// large picture sitting idle); the end-to-end scenarios name none.
int main(int argc, char** argv) {
    pixveil::ShellHooks hooks;
    for (int i = 1; i < argc; ++i)
        hooks.files_to_open.push_back(std::filesystem::absolute(argv[i]));
    auto log = std::make_shared<pixveil::ObserverLog>();
    hooks.after_frame = [log](pixveil::AppState& state, pixveil::Platform& platform) {
        pixveil::observe_frame(state, platform, *log);
    };
    hooks.after_idle_wake = [log](pixveil::AppState&, pixveil::Platform&) {
        ++log->idle_wakes;
        pixveil::write_observation(*log);
    };
    return pixveil::run_program(hooks);
}
