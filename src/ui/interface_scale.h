// The interface's scale: how many screen pixels stand for one pixel of the interface's design
// (fonts, sizes, spacing, outlines), after the monitor's content scale. 1 on an ordinary
// screen, 2 on one of twice the density. The shell sets it; what draws reads it.
#pragma once

#include <optional>
#include <string_view>

namespace pixveil {

inline constexpr float kMinInterfaceScale = 1.0f;
inline constexpr float kMaxInterfaceScale = 4.0f;

// The scale for a window whose content scale is `content_scale` (GLFW's, from Xft.dpi under
// X), and GDK_SCALE's value if set (GTK's dialogs follow it, so Pixveil's own controls do
// too): the larger, within kMinInterfaceScale .. kMaxInterfaceScale. A value that is not a
// positive number counts as 1.
float interface_scale_for(float content_scale, std::optional<std::string_view> gdk_scale);

// The scale in force for the current window; 1 until set.
float interface_scale();
void set_interface_scale(float scale);

}  // namespace pixveil
