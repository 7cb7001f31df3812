// The per-frame operation the window shell calls: fonts first, then the toolkit frame, the
// side panel, the central panel, and the finished draw data.
#include "shell/frame_update.h"

#include <imgui.h>

#include <optional>
#include <string>

#include "shell/app_state.h"
#include "shell/dropped_files.h"
#include "shell/install_fonts.h"
#include "shell/panel_layout.h"
#include "shell/platform.h"
#include "ui/keyboard_shortcuts.h"
#include "ui/widget_registry.h"

namespace pixveil {

namespace {

// The texts that arrive at run time and may bring characters the atlas lacks.
template <typename Visit>
void for_each_runtime_text(const AppState& state, Visit visit) {
    for (const std::optional<std::string>* text :
         {&state.file_name, &state.file_path, &state.status_message}) {
        if (*text) visit(**text);
    }
}

// Extends the atlas with new characters; only possible between frames.
bool extend_fonts_for(const AppState& state) {
    bool changed = false;
    for_each_runtime_text(state,
                          [&](const std::string& text) { changed |= extend_font_glyphs(text); });
    return changed;
}

bool fonts_missing_for(const AppState& state) {
    bool missing = false;
    for_each_runtime_text(state,
                          [&](const std::string& text) { missing |= font_glyphs_missing(text); });
    return missing;
}

}  // namespace

void frame_update(AppState& state, Platform& platform) {
    clear_widgets();
    platform.fonts_changed = false;
    if (!state.fonts_installed) {
        install_fonts(platform.fonts);
        state.fonts_installed = true;
        platform.fonts_changed = true;
    }
    if (extend_fonts_for(state)) platform.fonts_changed = true;

    platform.begin_frame();
    // Before the panels, like the buttons they stand for, so their effect shows in this frame.
    open_dropped_files(state, platform);
    handle_keyboard_shortcuts(state, platform);
    show_side_panel(state, platform);
    show_central_panel(state, platform);
    ImGui::Render();

    // A text set during this frame (a new file name, an error) was drawn without the glyphs
    // it needs; the next frame rebuilds the atlas and draws it properly.
    if (fonts_missing_for(state)) platform.repaint_requested = true;
    // A drop that waits for a stroke's end is opened in the first frame after it.
    if (platform.dropped_file) platform.repaint_requested = true;
}

}  // namespace pixveil
