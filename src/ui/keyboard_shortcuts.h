// Keyboard shortcuts for the side panel's buttons: each does exactly what its button does.
#pragma once

#include <cstdint>

#include "editing/document.h"
#include "ui/side_panel.h"
#include "ui/tool.h"
#include "ui/tools/gesture.h"
#include "ui/view_state.h"

namespace pixveil {

// How much "[" and "]" change the brush's size (its diameter in pixels), within its range.
inline constexpr uint32_t kBrushSizeKeyStep = 5;

// What the shortcuts act on. Copy and paste need a clipboard, which not every run has.
struct ShortcutParts {
    Document& document;
    ViewState& view;
    ToolSettings& tools;  // B, M, L choose the tool; [ and ] the brush's size
    const Gesture& gesture;
    bool clipboard_available = false;
    bool detecting = false;    // a search runs: Esc cancels it
    bool& focus_phrase_field;  // set by Ctrl+F: "隠す語句" takes the keyboard
};

// Acts on the shortcuts pressed since the last frame: Ctrl+O open, Ctrl+S save, Ctrl+Z undo,
// Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+"=" (and "+"), Ctrl+"-", Ctrl+0 (the whole picture) and
// Ctrl+1 (real pixels) the zoom buttons, Ctrl+V paste
// and Ctrl+C copy; Ctrl+Shift+F and Ctrl+Shift+T find faces and text, Ctrl+F moves the keyboard
// into "隠す語句", Ctrl+Enter applies the suggestions, and Esc cancels a running search. Without
// a modifier, B, M and L choose the brush, the rectangle and the outline, and "[" and "]" make
// the brush smaller and larger by kBrushSizeKeyStep. Nothing acts while a pointer stroke is
// under way or while a control is held or being typed into.
// Call inside the frame, before the panels.
void handle_keyboard_shortcuts(const ShortcutParts& parts, const PerformCommand& perform);

}  // namespace pixveil
