// The per-frame operation the window shell calls: fonts first, then the toolkit frame, the
// side panel, the central panel, and the finished draw data.
#include "shell/frame_update.h"

#include <imgui.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/app_state.h"
#include "shell/detection_actions.h"
#include "shell/dropped_files.h"
#include "shell/file_actions.h"
#include "shell/install_fonts.h"
#include "shell/panel_layout.h"
#include "shell/platform.h"
#include "shell/repaint_watch.h"
#include "shell/unsaved_changes_prompt.h"
#include "ui/incoming_texture.h"
#include "ui/interface_scale.h"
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

// A close of the window waits for a stroke, work or a question to end, as a drop does, then
// asks if edits would be lost.
void handle_close_request(AppState& state, Platform& platform) {
    if (!platform.close_requested || picture_input_waits(state)) return;
    platform.close_requested = false;
    request_guarded_action(state, platform, {GuardedActionKind::CloseWindow});
}

// The style's sizes and spacing and the side panel's width follow a new interface scale (the
// fonts are rendered at it by their own installation).
void follow_interface_scale(AppState& state, float before, float after) {
    if (before == after || !(before > 0.0f)) return;
    ImGui::GetStyle().ScaleAllSizes(after / before);
    state.panel.width *= after / before;
    state.panel.drag_start_width *= after / before;
}

bool fonts_missing_for(const AppState& state) {
    bool missing = false;
    for_each_runtime_text(
        state, [&](const std::string& text) { missing |= font_glyphs_missing(state.fonts, text); });
    return missing;
}

}  // namespace

void perform_command(AppState& state, Platform& platform, AppCommand command) {
    // One operation at a time: a command given while work runs or a question is open is not
    // carried out.
    if (state.tasks.busy() || guarded_action_pending(state)) return;
    // An open, a save or a paste stops a search: its picture is about to go, or the user moved
    // on to saving what is there.
    if (command == AppCommand::Open || command == AppCommand::Save ||
        command == AppCommand::Paste) {
        cancel_detection(state);
    }
    switch (command) {
        case AppCommand::Open:
            request_guarded_action(state, platform, {GuardedActionKind::OpenDialog});
            break;
        case AppCommand::Save:
            start_save_image(state, platform.dialogs);
            break;
        case AppCommand::Copy:
            if (platform.clipboard) start_copy_picture_to_clipboard(state, *platform.clipboard);
            break;
        case AppCommand::Paste:
            // Read first: without a picture to paste there is nothing to ask about.
            if (!platform.clipboard) break;
            start_paste_from_clipboard(
                state, *platform.clipboard, [&state, &platform](RgbaImage picture) {
                    GuardedAction paste{GuardedActionKind::Paste};
                    paste.picture = std::make_shared<RgbaImage>(std::move(picture));
                    request_guarded_action(state, platform, std::move(paste));
                });
            break;
        case AppCommand::DetectFaces:
            start_detection(state, platform, DetectionKind::Faces);
            break;
        case AppCommand::DetectText:
            start_detection(state, platform, DetectionKind::TextLines);
            break;
        case AppCommand::DetectPersonal:
            start_detection(state, platform, DetectionKind::PersonalDetails);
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
    const float scale = interface_scale();
    if (!state.fonts.fonts_installed) {
        const float before = state.fonts.scale;
        install_fonts(state.fonts, platform.fonts, scale);
        follow_interface_scale(state, before, scale);
        platform.fonts_changed = true;
    } else if (state.fonts.scale != scale) {
        const float before = state.fonts.scale;
        rescale_fonts(state.fonts, scale);
        follow_interface_scale(state, before, scale);
        platform.fonts_changed = true;
    }
    if (extend_fonts_for(state)) platform.fonts_changed = true;

    // The last frame showed the picture that replaced it: its memory goes back now.
    state.replaced_picture.reset();
    const RepaintWatch watch(state);
    give_space_to_the_canvas();
    platform.begin_frame();
    const PerformCommand perform = [&](AppCommand command) {
        perform_command(state, platform, command);
    };
    // The rows an open has decoded since the last frame go to its picture's texture, before
    // anything else: the frame that installs the picture then finds only the last ones to send.
    upload_incoming_rows(state.incoming, platform.textures,
                         {kKeepUpWithDecoder, [&state] { return state.tasks.working(); }},
                         {state.view.canvas_size, ImGui::GetIO().DisplayFramebufferScale.x});
    // The outcome of work that ended since the last frame, first, so this frame shows it; and
    // the suggestions of a search that finished since then.
    state.tasks.apply_finished();
    // An open that ended without installing its picture (it failed, or was dropped) leaves its
    // texture unused.
    if (!state.tasks.busy()) drop_incoming_texture(state.incoming);
    collect_detection(state);
    continue_after_save(state, platform);
    handle_close_request(state, platform);
    // Before the panels, like the buttons they stand for, so their effect shows in this frame.
    // A drop that opens stops a search, as "開く" does.
    if (platform.dropped_file && !picture_input_waits(state)) cancel_detection(state);
    open_dropped_files(state, platform);
    if (!state.tasks.busy() && !guarded_action_pending(state)) {
        handle_keyboard_shortcuts(
            {state.document, state.view, state.tools, state.gesture, platform.clipboard != nullptr,
             state.detection.job.running(), state.detection.focus_phrase_field},
            perform);
    }
    // The modal lies above the panels whatever the order; laid out first, so that an answer
    // carried out here shows in this frame's panels.
    show_unsaved_changes_prompt(state, platform);
    show_side_panel(state, platform, perform);
    show_status_bar(state, platform, perform);
    show_central_panel(state, platform);
    // A stroke stops a search: the user went on by hand.
    if (state.gesture.stroke_active) cancel_detection(state);
    if (platform.warm_up_picture_drawing) {
        warm_up_picture_drawing(state.picture_draw_warm_up, platform.textures,
                                platform.repaint_requested);
    }
    ImGui::Render();

    // Another frame without input: after a change of the layers or the view, during a stroke
    // (repaint_watch.h); when a text set during this frame (a new file name, an error) was
    // drawn without the glyphs it needs, so the next frame rebuilds the atlas and draws it
    // properly; and when a drop waits for a stroke's end, to open it in the frame after it.
    // While work runs, every frame is drawn, so its indicator moves; the frame after it ends
    // is woken by the work itself (Platform::wake_from_any_thread). A close or a drop waiting
    // for a stroke or a question is looked at again in the next frame.
    if (watch.needs_repaint(state) || fonts_missing_for(state) || platform.dropped_file ||
        platform.close_requested || state.tasks.busy() || platform.close_window) {
        platform.repaint_requested = true;
    }
}

}  // namespace pixveil
