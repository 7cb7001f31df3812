// How the picture is viewed: the zoom set in the side panel and the canvas's scroll position.
#pragma once

#include "ui/vec2f.h"

namespace pixveil {

struct ViewState {
    float zoom = 1.0f;       // 0.25..2.0, on top of the fitted scale
    Vec2f scroll_offset;     // points; how far the image's top-left lies left of / above the view
    float last_zoom = 1.0f;  // the zoom scroll_offset was last re-centred for
};

}  // namespace pixveil
