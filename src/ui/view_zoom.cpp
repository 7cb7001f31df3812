// The zoom's rules; see view_zoom.h.
#include "ui/view_zoom.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pixveil {

namespace {

// Keep the values ascending: zoom_step_in returns the first one that is large enough.
constexpr std::array<float, 14> kLadder = {0.1f, 0.15f, 0.2f, 0.25f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f,
                                           1.0f, 1.5f,  2.0f, 3.0f,  4.0f,        6.0f, 8.0f};
// A zoom this close (relatively) to a ladder value stands on it.
constexpr float kOnStep = 1e-3f;

}  // namespace

std::span<const float> zoom_ladder() {
    return kLadder;
}

float min_zoom(float fit) {
    return std::min(kMinZoomLimit, fit);
}

float clamped_zoom(float zoom, float fit) {
    // NaN fails every comparison, so std::clamp would hand it back unchanged; the fit stands in
    // for it.
    if (std::isnan(zoom)) return std::clamp(fit, min_zoom(fit), kMaxZoom);
    return std::clamp(zoom, min_zoom(fit), kMaxZoom);
}

float zoom_step_in(float zoom) {
    for (float step : kLadder) {
        // The margin skips the value the zoom already stands on: from 0.9995 the limit is about
        // 1.0005, so the step goes to 1.5, not 1.
        if (step > zoom * (1.0f + kOnStep)) return step;
    }
    return kMaxZoom;
}

float zoom_step_out(float zoom, float fit) {
    // Starting from the minimum makes a fit below the ladder reachable: at 0.1 with a fit of 0.05,
    // no step is lower and 0.05 is returned.
    float below = min_zoom(fit);
    for (float step : kLadder) {
        if (step < zoom * (1.0f - kOnStep)) below = std::max(below, step);
    }
    return below;
}

void set_zoom(ViewState& view, float zoom, std::optional<Vec2f> anchor) {
    view.zoom = clamped_zoom(zoom, view.fit_zoom);
    view.fitted = false;
    view.zoom_anchor = anchor;
}

void zoom_in(ViewState& view) {
    set_zoom(view, zoom_step_in(view.zoom));
}

void zoom_out(ViewState& view) {
    set_zoom(view, zoom_step_out(view.zoom, view.fit_zoom));
}

void zoom_to_real_pixels(ViewState& view) {
    set_zoom(view, 1.0f);
}

void zoom_to_fit(ViewState& view) {
    view.fitted = true;
    view.zoom = view.fit_zoom;
    view.zoom_anchor.reset();
}

void zoom_by_wheel(ViewState& view, float notches, Vec2f pointer) {
    // Notches compound: two from 1 give 1.5625, and set_zoom limits the result.
    set_zoom(view, view.zoom * std::pow(kWheelZoomFactor, notches), pointer);
}

}  // namespace pixveil
