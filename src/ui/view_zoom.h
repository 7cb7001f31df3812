// The zoom's rules: its range, the ladder of usual values that "-" and "+" step through, the
// fit, real pixels, and the wheel's zoom about the pointer. Shared by the side panel's
// buttons, the keyboard and the canvas.
#pragma once

#include <span>

#include "ui/vec2f.h"
#include "ui/view_state.h"

namespace pixveil {

// 800 %: a picture pixel covers 8 x 8 screen pixels.
inline constexpr float kMaxZoom = 8.0f;
// The zoom can always go down to 10 %, and further to the fit when the whole picture needs
// less.
inline constexpr float kMinZoomLimit = 0.1f;
// Each notch of Ctrl+wheel multiplies (towards the user: divides) the zoom by this.
inline constexpr float kWheelZoomFactor = 1.25f;

// The usual values, ascending.
std::span<const float> zoom_ladder();

// The smallest zoom for a picture whose fit is `fit`.
float min_zoom(float fit);
// `zoom` limited to min_zoom(fit) .. kMaxZoom; NaN gives the fit.
float clamped_zoom(float zoom, float fit);

// The next ladder value above `zoom` (at most kMaxZoom), and the next one below (at least
// min_zoom(fit)). A zoom within a thousandth of a ladder value counts as that value.
float zoom_step_in(float zoom);
float zoom_step_out(float zoom, float fit);

// What the buttons and keys do. Each leaves the fit, so a change of the window's size no longer
// changes the zoom; the view keeps its centre in place.
void zoom_in(ViewState& view);              // "+", Ctrl+=
void zoom_out(ViewState& view);             // "-", Ctrl+-
void zoom_to_real_pixels(ViewState& view);  // "100%", Ctrl+1
void zoom_to_fit(ViewState& view);          // "全体", Ctrl+0: follows the fit again
// Sets the zoom (the slider); with an anchor, that screen point keeps its picture point.
void set_zoom(ViewState& view, float zoom, std::optional<Vec2f> anchor = std::nullopt);
// Ctrl+wheel: `notches` of the wheel (positive away from the user, zooming in) about `pointer`.
void zoom_by_wheel(ViewState& view, float notches, Vec2f pointer);

}  // namespace pixveil
