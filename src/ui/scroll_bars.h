// The canvas's two self-drawn scroll bars: a grey track along the right or bottom edge of the
// view with a rounded thumb. Dragging anywhere on the track scrolls proportionally; a click
// beside the thumb scrolls by a page.
#pragma once

#include <imgui.h>

#include "ui/canvas_geometry.h"
#include "ui/view_state.h"

namespace pixveil {

enum class ScrollAxis { Vertical, Horizontal };

inline constexpr float kThumbThickness = 10.0f;
inline constexpr float kThumbInset = 2.0f;  // from each long side of the strip
inline constexpr float kThumbRounding = 4.0f;
inline constexpr float kMinThumbLength = 24.0f;
inline constexpr float kPageStepFraction = 0.9f;  // of the inner length along the axis
// A bar appears only when the content is longer than the inner length by more than this.
inline constexpr float kScrollBarMargin = 0.5f;
inline constexpr ImU32 kTrackColour = IM_COL32(200, 200, 200, 255);
inline constexpr ImU32 kThumbColour = IM_COL32(120, 120, 120, 255);

// The thumb along the axis: from `start`, `length` long.
struct ThumbSpan {
    float start = 0;
    float length = 0;
};

// How far one bar scrolls: content C shown in a track L long, at least 1.
float scroll_range(float content, float track_length);
ThumbSpan scroll_thumb(float content, float track_length, float track_start, float offset);
// The offset after a primary click at `pointer` (along the axis): a page back before the thumb,
// a page on after it, unchanged on it; then limited to 0 .. range.
float page_clicked_offset(float offset, float pointer, const ThumbSpan& thumb, float content,
                          float track_length);
// The offset after the pointer moved `pointer_delta` points along the axis while dragging the
// track: each point moves the picture by content / track length; limited to 0 .. range.
float dragged_offset(float offset, float pointer_delta, float content, float track_length);

// Whether this frame's geometry shows the bar of `axis`.
bool scroll_bar_shown(const CanvasGeometry& geometry, ScrollAxis axis);
// The bar's track rectangle.
ScreenRect scroll_track(const CanvasGeometry& geometry, ScrollAxis axis);

// Draws and operates the bar of `axis` in the current window; changes to scroll_offset show
// from the next frame on.
void scroll_bar(ViewState& view, const CanvasGeometry& geometry, ScrollAxis axis);

}  // namespace pixveil
