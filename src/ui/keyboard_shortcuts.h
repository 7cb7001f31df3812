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
};

// Acts on the shortcuts pressed since the last frame: Ctrl+O open, Ctrl+S save, Ctrl+Z undo,
// Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+"+", Ctrl+"-" and Ctrl+0 the zoom buttons, Ctrl+V paste
// and Ctrl+C copy. Nothing acts while a pointer stroke is under way or while a control is held
// or being typed into. Call inside the frame, before the panels.
void handle_keyboard_shortcuts(const ShortcutParts& parts, const PerformCommand& perform);

}  // namespace pixveil
