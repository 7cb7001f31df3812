// The per-frame operation the window shell calls: fonts first, then the toolkit frame, the
// side panel, the central panel, and the finished draw data.
#include "shell/frame_update.h"

#include <imgui.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "shell/app_state.h"
#include "shell/detection_actions.h"
#include "shell/file_actions.h"
#include "shell/install_fonts.h"
#include "shell/panel_layout.h"
#include "shell/platform.h"
#include "shell/repaint_watch.h"
#include "ui/keyboard_shortcuts.h"

namespace pixveil {

namespace {

// The texts that arrive at run time and may bring characters the atlas lacks.
template <typename Visit>
void for_each_runtime_text(const AppState& state, Visit visit) {
    for (const std::optional<std::string>* text :
         {&state.file.file_name, &state.file.file_path, &state.status_message}) {
        if (*text) visit(**text);
    }
    visit(state.detection.phrase);
}

// Extends the atlas with new characters; only possible between frames.
bool extend_fonts_for(AppState& state) {
    bool changed = false;
    for_each_runtime_text(
        state, [&](const std::string& text) { changed |= extend_font_glyphs(state.fonts, text); });
    return changed;
}

// A dropped file is opened exactly as one chosen in the open dialog; during a stroke it waits
// for the stroke to end.
void open_dropped_file(AppState& state, Platform& platform) {
    if (!platform.dropped_file || state.gesture.stroke_active) return;
    const std::filesystem::path path = std::move(*platform.dropped_file);
    platform.dropped_file.reset();
    cancel_detection(state);
    open_image_file(state, path);
}

bool fonts_missing_for(const AppState& state) {
    bool missing = false;
    for_each_runtime_text(
        state, [&](const std::string& text) { missing |= font_glyphs_missing(state.fonts, text); });
    return missing;
}

}  // namespace

void perform_command(AppState& state, Platform& platform, AppCommand command) {
    // An open, a save or a paste stops a search: its picture is about to go, or the user moved
    // on to saving what is there.
    if (command == AppCommand::Open || command == AppCommand::Save ||
        command == AppCommand::Paste) {
        cancel_detection(state);
    }
    switch (command) {
        case AppCommand::Open:
            open_image(state, platform.dialogs);
            break;
        case AppCommand::Save:
            save_image(state, platform.dialogs);
            break;
        case AppCommand::Copy:
            if (platform.clipboard) copy_picture_to_clipboard(state, *platform.clipboard);
            break;
        case AppCommand::Paste:
            if (platform.clipboard) paste_picture_from_clipboard(state, *platform.clipboard);
            break;
        case AppCommand::DetectFaces:
            start_detection(state, platform, DetectionKind::Faces);
            break;
        case AppCommand::DetectText:
            start_detection(state, platform, DetectionKind::TextLines);
            break;
        case AppCommand::FindPhrase:
            start_detection(state, platform, DetectionKind::Phrase);
            break;
        case AppCommand::ApplySuggestions:
            apply_all_suggestions(state);
            break;
        case AppCommand::ClearSuggestions:
            clear_suggestions(state);
            break;
        case AppCommand::CancelDetection:
            cancel_detection(state);
            break;
    }
}

void frame_update(AppState& state, Platform& platform) {
    platform.widgets.clear();
    platform.fonts_changed = false;
    if (!state.fonts.fonts_installed) {
        install_fonts(state.fonts, platform.fonts);
        platform.fonts_changed = true;
    }
    if (extend_fonts_for(state)) platform.fonts_changed = true;

    const RepaintWatch watch(state);
    platform.begin_frame();
    const PerformCommand perform = [&](AppCommand command) {
        perform_command(state, platform, command);
    };
    // A search that finished since the last frame shows its suggestions in this one.
    collect_detection(state);
    // Before the panels, like the buttons they stand for, so their effect shows in this frame.
    open_dropped_file(state, platform);
    handle_keyboard_shortcuts(
        {state.document, state.view, state.gesture, platform.clipboard != nullptr,
         state.detection.job.running(), state.detection.focus_phrase_field},
        perform);
    show_side_panel(state, platform, perform);
    show_central_panel(state, platform);
    // A stroke stops a search: the user went on by hand.
    if (state.gesture.stroke_active) cancel_detection(state);
    ImGui::Render();

    // Another frame without input: after a change of the layers or the view, during a stroke
    // (repaint_watch.h); when a text set during this frame (a new file name, an error) was
    // drawn without the glyphs it needs, so the next frame rebuilds the atlas and draws it
    // properly; and when a drop waits for a stroke's end, to open it in the frame after it.
    if (watch.needs_repaint(state) || fonts_missing_for(state) || platform.dropped_file) {
        platform.repaint_requested = true;
    }
}

}  // namespace pixveil
