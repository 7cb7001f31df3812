// Keyboard shortcuts: Dear ImGui 1.86 reports keys by the platform's key codes, which for this
// program are GLFW's.
#include "ui/keyboard_shortcuts.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <initializer_list>

#include "editing/history.h"
#include "fileio/open_image.h"
#include "fileio/save_image.h"
#include "shell/app_state.h"
#include "shell/platform.h"
#include "ui/clipboard_actions.h"
#include "ui/side_panel.h"

namespace pixveil {

namespace {

enum class Repeat { Once, WhileHeld };

bool pressed(std::initializer_list<int> keys, Repeat repeat) {
    for (int key : keys) {
        if (ImGui::IsKeyPressed(key, repeat == Repeat::WhileHeld)) return true;
    }
    return false;
}

// Shortcuts wait while the pointer is busy with a stroke or a control, and while a control
// takes typed text (then Ctrl+Z, Ctrl+C and the others belong to the text field).
bool shortcuts_blocked(const AppState& state) {
    const ImGuiIO& io = ImGui::GetIO();
    return state.stroke_active || io.WantTextInput || ImGui::IsAnyItemActive() || !io.KeyCtrl ||
           io.KeyAlt || io.KeySuper;
}

}  // namespace

void handle_keyboard_shortcuts(AppState& state, Platform& platform) {
    if (shortcuts_blocked(state)) return;
    const bool shift = ImGui::GetIO().KeyShift;

    if (pressed({GLFW_KEY_O}, Repeat::Once)) {
        open_image(state, platform.dialogs);
        platform.repaint_requested = true;  // a new picture must not wait for input to show
    } else if (pressed({GLFW_KEY_S}, Repeat::Once)) {
        save_image(state, platform.dialogs);
    } else if (pressed({GLFW_KEY_Z}, Repeat::WhileHeld)) {
        if (shift) {
            redo(state);
        } else {
            undo(state);
        }
    } else if (pressed({GLFW_KEY_Y}, Repeat::WhileHeld)) {
        redo(state);
    } else if (pressed({GLFW_KEY_EQUAL, GLFW_KEY_KP_ADD}, Repeat::WhileHeld)) {
        // "+" is Shift+"=" on most layouts; Ctrl+"=" counts as well
        zoom_in(state);
    } else if (pressed({GLFW_KEY_MINUS, GLFW_KEY_KP_SUBTRACT}, Repeat::WhileHeld)) {
        zoom_out(state);
    } else if (pressed({GLFW_KEY_0, GLFW_KEY_KP_0}, Repeat::Once)) {
        reset_zoom(state);
    } else if (platform.clipboard && pressed({GLFW_KEY_C}, Repeat::Once)) {
        copy_picture_to_clipboard(state, *platform.clipboard);
    } else if (platform.clipboard && pressed({GLFW_KEY_V}, Repeat::Once)) {
        paste_picture_from_clipboard(state, *platform.clipboard);
        platform.repaint_requested = true;
    }
}

}  // namespace pixveil
