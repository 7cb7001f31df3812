// The canvas: the central panel's contents.
#pragma once

namespace pixveil {

struct AppState;
struct Platform;

// The central panel's contents: the placeholder without a picture, the view otherwise.
void canvas_ui(AppState& state, Platform& platform);

// The fitted, zoomed, scrolled view of the picture with its scroll bars, gestures and overlays.
void layout_canvas_view(AppState& state, Platform& platform);

// The label shown while no picture is open.
void show_no_image_placeholder();

}  // namespace pixveil
