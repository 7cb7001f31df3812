// The windows of the frame: the resizable side panel at the left, the central panel that takes
// the rest, and the status bar across the bottom under both.
#pragma once

#include "shell/side_panel_layout.h"
#include "ui/side_panel.h"

namespace pixveil {

struct AppState;
struct Platform;

// The side panel: a fixed window along the left edge down to the status bar, which scrolls when
// it is too short for its controls, with a draggable inner edge
// (at least kMinSidePanelWidth wide, no upper limit but the window's own width, so the edge
// cannot be lost past the window's border). Its contents are side_panel_ui.
void show_side_panel(AppState& state, Platform& platform, const PerformCommand& perform);

// The central panel: a fixed window filling the rest above the status bar, which does not
// scroll itself (the canvas owns the wheel there). Its contents are canvas_ui.
void show_central_panel(AppState& state, Platform& platform);

// The status bar: one line across the bottom of the window (status_bar_ui).
void show_status_bar(AppState& state, Platform& platform, const PerformCommand& perform);

// Before the toolkit's frame: Space pressed with the pointer over the canvas's panel is the
// start of a pan, so the keyboard goes to that panel first; otherwise Dear ImGui's navigation
// would take the Space to press the side panel's control last reached by keyboard.
void give_space_to_the_canvas();

// The side panel's width in points as shown in the current Dear ImGui context's window.
float side_panel_width(const SidePanelLayout& layout);

}  // namespace pixveil
