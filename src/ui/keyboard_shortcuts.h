// Keyboard shortcuts for the side panel's buttons: each does exactly what its button does.
#pragma once

namespace pixveil {

struct AppState;
struct Platform;

// The texts shown in the buttons' tooltips.
inline constexpr const char* kOpenShortcutText = "Ctrl+O";
inline constexpr const char* kSaveShortcutText = "Ctrl+S";
inline constexpr const char* kUndoShortcutText = "Ctrl+Z";
inline constexpr const char* kRedoShortcutText = "Ctrl+Shift+Z / Ctrl+Y";
inline constexpr const char* kZoomOutShortcutText = "Ctrl+-";
inline constexpr const char* kZoomInShortcutText = "Ctrl++";
inline constexpr const char* kZoomResetShortcutText = "Ctrl+0";

// Acts on the shortcuts pressed since the last frame: Ctrl+O open, Ctrl+S save, Ctrl+Z undo,
// Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+"+", Ctrl+"-" and Ctrl+0 the zoom buttons, Ctrl+V paste
// and Ctrl+C copy through platform.clipboard. Nothing acts while a pointer stroke is under way
// or while a control is held or being typed into. Call inside the frame, before the panels.
void handle_keyboard_shortcuts(AppState& state, Platform& platform);

}  // namespace pixveil
