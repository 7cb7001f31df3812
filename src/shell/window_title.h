// The window's title: the file's name before the program's, as desktops show it in task bars
// and window lists, with a leading "*" while there are edits not yet saved.
#pragma once

#include <string>

namespace pixveil {

struct AppState;

// "name — Pixveil", "*name — Pixveil" with unsaved edits; "Pixveil" (or "*Pixveil") for a
// picture without a file name (none open, or one pasted).
std::string window_title(const AppState& state);

}  // namespace pixveil
