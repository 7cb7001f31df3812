// The side panel's width, kept between frames in AppState.
#pragma once

namespace pixveil {

inline constexpr float kDefaultSidePanelWidth = 200.0f;
inline constexpr float kMinSidePanelWidth = 96.0f;

struct SidePanelLayout {
    float width = kDefaultSidePanelWidth;             // points; at least kMinSidePanelWidth
    float drag_start_width = kDefaultSidePanelWidth;  // width when the edge drag began
};

}  // namespace pixveil
