// The window's first size; see window_placement.h.
#include "shell/window_placement.h"

#include <algorithm>
#include <cmath>

namespace pixveil {

WindowSize fitted_window_size(int work_width, int work_height, int frame_width, int frame_height,
                              float scale) {
    // NaN would pass through std::clamp and make the int conversions below undefined, so a
    // non-finite scale counts as 1.
    const float factor = std::isfinite(scale) ? std::clamp(scale, 1.0f, 4.0f) : 1.0f;
    WindowSize size{int(float(kDefaultWindowWidth) * factor),
                    int(float(kDefaultWindowHeight) * factor)};
    if (work_width <= 0 || work_height <= 0) return size;
    // std::clamp needs ordered bounds: a factor of at least 1 keeps the upper one above the
    // minimum.
    size.width = std::clamp(work_width - std::max(frame_width, 0), kMinWindowWidth, size.width);
    // At scale 1, a work height of 768 less a frame of 40 gives 728.
    size.height =
        std::clamp(work_height - std::max(frame_height, 0), kMinWindowHeight, size.height);
    return size;
}

}  // namespace pixveil
