// The suggestions on the canvas: each a solid rectangle in a colour of its own (the tools'
// previews are dotted and red) with a small × beside its top right corner that drops it.
#pragma once

#include <imgui.h>

#include <optional>
#include <span>
#include <string>

#include "editing/suggestions.h"
#include "ui/canvas_geometry.h"
#include "ui/widget_registry.h"

namespace pixveil {

inline constexpr ImU32 kSuggestionColour = IM_COL32(0, 200, 255, 255);
inline constexpr ImU32 kDropButtonBackground = IM_COL32(0, 0, 0, 160);
inline constexpr ImU32 kDropButtonHoveredBackground = IM_COL32(0, 90, 130, 220);
inline constexpr float kSuggestionLineWidth = 2.0f;
inline constexpr float kDropButtonSize = 14.0f;

// Where a suggestion shows: its box on the grid lines around its pixels, and its × button just
// outside the box: above its top right corner, or below its bottom right corner when there is
// no room above in the visible picture.
struct SuggestionMark {
    ScreenRect box;
    ScreenRect drop_button;
};
SuggestionMark suggestion_mark(const CanvasGeometry& geometry, const Suggestion& suggestion);

// The widget registry's key of the × of suggestion `index`.
std::string drop_button_key(size_t index);

// Draws every suggestion and lays out its ×, clipped to the visible picture. Call before the
// canvas claims its area: a press on a × then belongs to the ×, and starts no stroke. Returns
// the index of the suggestion whose × was clicked in this frame.
std::optional<size_t> suggestion_marks_ui(const CanvasGeometry& geometry,
                                          std::span<const Suggestion> suggestions,
                                          WidgetRegistry& widgets, ImDrawList& list);

}  // namespace pixveil
