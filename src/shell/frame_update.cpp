// The per-frame operation the window shell calls: fonts first, then the toolkit frame, the
// side panel, the central panel, and the finished draw data.
#include "shell/frame_update.h"

#include <imgui.h>

#include <optional>
#include <string>

#include "shell/app_state.h"
#include "shell/dropped_files.h"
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
}

// Extends the atlas with new characters; only possible between frames.
bool extend_fonts_for(AppState& state) {
    bool changed = false;
    for_each_runtime_text(
        state, [&](const std::string& text) { changed |= extend_font_glyphs(state.fonts, text); });
    return changed;
}

bool fonts_missing_for(const AppState& state) {
    bool missing = false;
    for_each_runtime_text(
        state, [&](const std::string& text) { missing |= font_glyphs_missing(state.fonts, text); });
    return missing;
}

}  // namespace

void perform_command(AppState& state, Platform& platform, AppCommand command) {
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
    // Before the panels, like the buttons they stand for, so their effect shows in this frame.
    open_dropped_files(state, platform);
    handle_keyboard_shortcuts(
        {state.document, state.view, state.gesture, platform.clipboard != nullptr}, perform);
    show_side_panel(state, platform, perform);
    show_central_panel(state, platform);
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
