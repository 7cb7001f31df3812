// The window's first size: the usual 1280 x 800 client area, shrunk to fit the screen's work
// area (the screen less panels and docks) with room for the window's frame, so that nothing
// of the window lies off screen on a small display.
#pragma once

namespace pixveil {

inline constexpr int kDefaultWindowWidth = 1280;
inline constexpr int kDefaultWindowHeight = 800;
// The smallest client area the window is given, however small the work area says it is.
inline constexpr int kMinWindowWidth = 320;
inline constexpr int kMinWindowHeight = 240;

struct WindowSize {
    int width = kDefaultWindowWidth;
    int height = kDefaultWindowHeight;
    bool operator==(const WindowSize&) const = default;
};

// The client area for a work area of work_width x work_height pixels and a window frame that
// takes frame_width across and frame_height down (title bar and borders; 0 where there is no
// window manager): the default size times `scale` (the screen's content scale), no larger
// than the work area less the frame. A work area of no size (unknown) leaves the default.
WindowSize fitted_window_size(int work_width, int work_height, int frame_width = 0,
                              int frame_height = 0, float scale = 1.0f);

}  // namespace pixveil
