// Keyboard shortcuts: Dear ImGui 1.86 reports keys by the platform's key codes, which for this
// program are GLFW's.
#include "ui/keyboard_shortcuts.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <initializer_list>

#include "editing/history.h"
#include "editing/tool_size_bounds.h"
#include "ui/view_zoom.h"

namespace pixveil {

namespace {

// Turns the keys pressed in the current frame into changes to the tool settings, the view or the
// document, or into commands handed to `perform`. The handler runs in stages: plain tool keys,
// then Esc while a search runs, then the Ctrl combinations. Its guards read ImGui's modifier and
// item state, so a key reaches a stage only when the pointer and text fields are free. Each stage
// is an if-else chain in which the first match wins, so its order matters where two shortcuts
// share a key.
enum class Repeat { Once, WhileHeld };

// Several keys can stand for one shortcut, such as the main and keypad Enter. With `Once` a key
// counts only in the frame it goes down; with `WhileHeld` ImGui also reports it at its key repeat
// rate.
bool pressed(std::initializer_list<int> keys, Repeat repeat) {
    for (int key : keys) {
        if (ImGui::IsKeyPressed(key, repeat == Repeat::WhileHeld)) return true;
    }
    return false;
}

// Shortcuts wait while the pointer is busy with a stroke or a control, and while a control
// takes typed text (then Ctrl+Z, Ctrl+C and the others belong to the text field).
bool pointer_or_text_busy(const Gesture& gesture) {
    const ImGuiIO& io = ImGui::GetIO();
    return gesture.stroke_active || io.WantTextInput || ImGui::IsAnyItemActive();
}

bool shortcuts_blocked(const Gesture& gesture) {
    const ImGuiIO& io = ImGui::GetIO();
    // Alt must be up because Windows reports AltGr as Ctrl+Alt, and typing a character with it
    // would otherwise fire a shortcut. Shift is left to the caller, which tells variants apart by
    // it.
    return pointer_or_text_busy(gesture) || !io.KeyCtrl || io.KeyAlt || io.KeySuper;
}

// The keys without a modifier: the tools and the brush's size.
void handle_tool_keys(const ShortcutParts& parts) {
    ToolSettings& tools = parts.tools;
    if (pressed({GLFW_KEY_B}, Repeat::Once)) {
        tools.tool = Tool::Brush;
    } else if (pressed({GLFW_KEY_M}, Repeat::Once)) {
        tools.tool = Tool::RectSelect;
    } else if (pressed({GLFW_KEY_L}, Repeat::Once)) {
        tools.tool = Tool::FreeSelect;
    } else if (pressed({GLFW_KEY_LEFT_BRACKET}, Repeat::WhileHeld)) {
        const ToolSizeBounds bounds = tool_size_bounds(parts.document);
        // The size is unsigned, so it is raised to at least minimum + step before the step is
        // taken off; it can neither wrap below zero nor pass the minimum. With a minimum of 1,
        // size 3 becomes max(3, 6) - 5 = 1.
        tools.brush_size = std::max(tools.brush_size, bounds.min_brush_size + kBrushSizeKeyStep) -
                           kBrushSizeKeyStep;
        // The subtraction already keeps the lower bound; this also brings down a size still above
        // the document's maximum.
        tools.brush_size =
            std::clamp(tools.brush_size, bounds.min_brush_size, bounds.max_brush_size);
    } else if (pressed({GLFW_KEY_RIGHT_BRACKET}, Repeat::WhileHeld)) {
        const ToolSizeBounds bounds = tool_size_bounds(parts.document);
        tools.brush_size = std::clamp(tools.brush_size + kBrushSizeKeyStep, bounds.min_brush_size,
                                      bounds.max_brush_size);
    }
}

}  // namespace

void handle_keyboard_shortcuts(const ShortcutParts& parts, const PerformCommand& perform) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!pointer_or_text_busy(parts.gesture) && !io.KeyCtrl && !io.KeyAlt && !io.KeySuper) {
        handle_tool_keys(parts);
    }
    if (parts.detecting && !pointer_or_text_busy(parts.gesture) && !io.KeyCtrl && !io.KeyAlt &&
        pressed({GLFW_KEY_ESCAPE}, Repeat::Once)) {
        perform(AppCommand::CancelDetection);
        return;
    }
    if (shortcuts_blocked(parts.gesture)) return;
    const bool shift = io.KeyShift;

    // The Shift variants come before plain F, whose test ignores Shift: placed later, Ctrl+Shift+F
    // would move the focus instead of searching for faces.
    if (shift && pressed({GLFW_KEY_F}, Repeat::Once)) {
        perform(AppCommand::DetectFaces);
    } else if (shift && pressed({GLFW_KEY_T}, Repeat::Once)) {
        perform(AppCommand::DetectText);
    } else if (shift && pressed({GLFW_KEY_P}, Repeat::Once)) {
        perform(AppCommand::DetectPersonal);
    } else if (pressed({GLFW_KEY_F}, Repeat::Once)) {
        // Writes through the reference to the caller's flag, which the side panel reads and clears
        // when it lays out the phrase field.
        parts.focus_phrase_field = true;
    } else if (pressed({GLFW_KEY_ENTER, GLFW_KEY_KP_ENTER}, Repeat::Once)) {
        perform(AppCommand::ApplySuggestions);
    } else if (pressed({GLFW_KEY_O}, Repeat::Once)) {
        perform(AppCommand::Open);
    } else if (pressed({GLFW_KEY_S}, Repeat::Once)) {
        perform(AppCommand::Save);
    } else if (pressed({GLFW_KEY_Z}, Repeat::WhileHeld)) {
        if (shift) {
            redo(parts.document);
        } else {
            undo(parts.document);
        }
    } else if (pressed({GLFW_KEY_Y}, Repeat::WhileHeld)) {
        redo(parts.document);
    } else if (pressed({GLFW_KEY_EQUAL, GLFW_KEY_KP_ADD}, Repeat::WhileHeld)) {
        // "+" is Shift+"=" on most layouts; Ctrl+"=" counts as well
        zoom_in(parts.view);
    } else if (pressed({GLFW_KEY_MINUS, GLFW_KEY_KP_SUBTRACT}, Repeat::WhileHeld)) {
        zoom_out(parts.view);
    } else if (pressed({GLFW_KEY_0, GLFW_KEY_KP_0}, Repeat::Once)) {
        zoom_to_fit(parts.view);
    } else if (pressed({GLFW_KEY_1, GLFW_KEY_KP_1}, Repeat::Once)) {
        zoom_to_real_pixels(parts.view);
    } else if (parts.clipboard_available && pressed({GLFW_KEY_C}, Repeat::Once)) {
        perform(AppCommand::Copy);
    } else if (parts.clipboard_available && pressed({GLFW_KEY_V}, Repeat::Once)) {
        perform(AppCommand::Paste);
    }
}

}  // namespace pixveil
