// Claiming a rectangle of the canvas in the panel's layout and reading how the pointer
// interacts with it. Dear ImGui's InvisibleButton refuses a zero-sized rectangle, and the
// canvas must claim its area also when nothing of the picture is visible, so this uses the
// toolkit's item primitives directly.
#pragma once

#include <imgui.h>

#include "ui/canvas_geometry.h"

namespace pixveil {

enum class PointerSense {
    Drag,          // held from the press frame on, no movement threshold; never a click
    ClickAndDrag,  // a drag only past the toolkit's drag threshold; a click otherwise
};

struct ClaimedArea {
    bool hovered = false;
    // Drag sensing: a button went down on the area and is still held. Click-and-drag sensing:
    // the same, and the pointer has moved past the drag threshold since the press.
    bool dragged = false;
    // Released after a press with the primary button, without having become a drag.
    bool clicked_primary = false;
};

// Claims `rect` (an empty one too) under `id` in the current window's layout. The left, right
// and middle buttons all operate it (the three that Dear ImGui's item behaviour tracks).
ClaimedArea claim_area(const ScreenRect& rect, ImGuiID id, PointerSense sense);

}  // namespace pixveil
