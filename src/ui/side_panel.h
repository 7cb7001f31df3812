// The side panel: every control of the program.
#pragma once

namespace pixveil {

struct AppState;
struct Platform;

// Lays out the controls into the current window and acts on them at once.
void side_panel_ui(AppState& state, Platform& platform);

}  // namespace pixveil
