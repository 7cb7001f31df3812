// Keyboard shortcuts for the side panel's buttons: each does exactly what its button does.
#pragma once

#include "editing/document.h"
#include "ui/side_panel.h"
#include "ui/tools/gesture.h"
#include "ui/view_state.h"

namespace pixveil {

// What the shortcuts act on. Copy and paste need a clipboard, which not every run has.
struct ShortcutParts {
    Document& document;
    ViewState& view;
    const Gesture& gesture;
    bool clipboard_available = false;
    bool detecting = false;    // a search runs: Esc cancels it
    bool& focus_phrase_field;  // set by Ctrl+F: "隠す語句" takes the keyboard
};

// Acts on the shortcuts pressed since the last frame: Ctrl+O open, Ctrl+S save, Ctrl+Z undo,
// Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+"=" (and "+"), Ctrl+"-", Ctrl+0 (the whole picture) and
// Ctrl+1 (real pixels) the zoom buttons, Ctrl+V paste
// and Ctrl+C copy; Ctrl+Shift+F and Ctrl+Shift+T find faces and text, Ctrl+F moves the keyboard
// into "隠す語句", Ctrl+Enter applies the suggestions, and Esc cancels a running search. Nothing
// acts while a pointer stroke is under way or while a control is held or being typed into.
// Call inside the frame, before the panels.
void handle_keyboard_shortcuts(const ShortcutParts& parts, const PerformCommand& perform);

}  // namespace pixveil
