// The side panel: every control of the program.
#pragma once

namespace pixveil {

struct AppState;
struct Platform;

// Lays out the controls into the current window and acts on them at once.
void side_panel_ui(AppState& state, Platform& platform);

// ---- What the zoom buttons do (also reached from the keyboard)
inline constexpr float kMinZoom = 0.25f;
inline constexpr float kMaxZoom = 2.0f;
inline constexpr float kZoomStep = 0.1f;
// "-": zoom := max(zoom - 0.1, 0.25), in 32-bit floats.
void zoom_out(AppState& state);
// "+": zoom := min(zoom + 0.1, 2.0).
void zoom_in(AppState& state);
// "100%": zoom := 1.0 exactly.
void reset_zoom(AppState& state);

// ---- The check box that protects strokes against guessing (editing/secure_mosaic.h)
inline constexpr const char* kSecureMosaicLabel = "復元防止";
inline constexpr const char* kSecureMosaicTooltip =
    "短い文字や数字の通常のモザイクは総当たりの推測で復元できます。オンにすると復元を防ぎます";

// ---- Keys under which the controls without a caption of their own are noted in the widget
// registry (ui/widget_registry.h); every other control is noted under its visible text.
inline constexpr const char* kBrushSizeSliderId = "##brush_size";
inline constexpr const char* kMosaicSizeSliderId = "##mosaic_size";
inline constexpr const char* kZoomSliderId = "##zoom";
inline constexpr const char* kStatusWidgetKey = "##status_message";

}  // namespace pixveil
