// Claiming canvas rectangles; see canvas_claim.h.
#include "ui/canvas_claim.h"

#include <imgui_internal.h>

#include <algorithm>

namespace pixveil {

ClaimedArea claim_area(const ScreenRect& rect, ImGuiID id, PointerSense sense) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImVec2 size(std::max(rect.width(), 0.0f), std::max(rect.height(), 0.0f));
    const ImRect bb(ImVec2(rect.min.x, rect.min.y),
                    ImVec2(rect.min.x + size.x, rect.min.y + size.y));
    ImGui::SetCursorScreenPos(bb.Min);
    ImGui::ItemSize(size);
    // An empty or wholly clipped area is refused here unless it is the active item, which
    // keeps a drag alive (and lets its release be seen) when the area shrinks mid-drag.
    // Only the pointer operates the canvas: keyboard navigation neither focuses nor presses it.
    if (!ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_NoNav)) return {};

    // The button that holds the area; the toolkit forgets it when the button is released.
    const int button_before = g.ActiveId == id ? g.ActiveIdMouseButton : -1;
    ImGuiButtonFlags flags = ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle | ImGuiButtonFlags_NoNavFocus;
    if (sense == PointerSense::Drag) flags |= ImGuiButtonFlags_PressedOnClick;
    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, flags);

    ClaimedArea area;
    area.hovered = hovered;
    if (sense == PointerSense::Drag) {
        area.dragged = held;
        return area;
    }
    const int button = held ? g.ActiveIdMouseButton : button_before;
    if (held && button >= 0) area.dragged = ImGui::IsMouseDragPastThreshold(button);
    // The release frame reports `pressed`; it is a click unless the press became a drag.
    if (pressed && !held && button == ImGuiMouseButton_Left) {
        area.clicked_primary = !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left);
    }
    return area;
}

}  // namespace pixveil
