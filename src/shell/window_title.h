// The window's title: the file's name before the program's, as desktops show it in task bars
// and window lists, with a leading "*" while there are edits not yet saved.
#pragma once

#include <string>

namespace pixveil {

struct AppState;

// "name — Pixveil", "*name — Pixveil" with unsaved edits (has_unsaved_edits, the rule of the
// question before edits are lost); "Pixveil" (or "*Pixveil") without a file name (no picture
// open, or one pasted).
std::string window_title(const AppState& state);

}  // namespace pixveil
