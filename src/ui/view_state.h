// How the picture is viewed: the zoom, whether it follows the fit to the canvas, and the
// canvas's scroll position.
#pragma once

#include <optional>

#include "ui/vec2f.h"

namespace pixveil {

struct ViewState {
    // Screen pixels (physical ones, at the display's scale) per picture pixel: 1 shows the
    // picture's real pixels. Kept between the smaller of 10 % and the fit, and 800 %.
    float zoom = 1.0f;
    // The zoom follows the fit to the canvas (the whole picture, never enlarged) until the user
    // zooms; a newly opened picture starts fitted.
    bool fitted = true;
    // The fit and the canvas's size (points) of the last frame that laid the canvas out.
    float fit_zoom = 1.0f;
    Vec2f canvas_size;
    Vec2f scroll_offset;     // points; how far the image's top-left lies left of / above the view
    float last_zoom = 1.0f;  // the zoom scroll_offset was last adjusted for
    // The screen point whose picture point stays under it through the next zoom change (the
    // pointer of a Ctrl+wheel); none: the centre of the view.
    std::optional<Vec2f> zoom_anchor;
    // The button that drags the picture around (the middle one, or the left one pressed with
    // Space held) while it is held; none otherwise.
    std::optional<int> pan_button;
};

}  // namespace pixveil
