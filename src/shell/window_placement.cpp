// The window's first size; see window_placement.h.
#include "shell/window_placement.h"

#include <algorithm>

namespace pixveil {

WindowSize fitted_window_size(int work_width, int work_height, int frame_width, int frame_height) {
    WindowSize size;
    if (work_width <= 0 || work_height <= 0) return size;
    size.width =
        std::clamp(work_width - std::max(frame_width, 0), kMinWindowWidth, kDefaultWindowWidth);
    size.height =
        std::clamp(work_height - std::max(frame_height, 0), kMinWindowHeight, kDefaultWindowHeight);
    return size;
}

}  // namespace pixveil
