// The suggestions on the canvas; see suggestion_marks.h.
#include "ui/suggestion_marks.h"

#include <imgui_internal.h>

#include <algorithm>

namespace pixveil {

namespace {

ScreenRect clipped(const ScreenRect& r, const ScreenRect& clip) {
    return {{std::max(r.min.x, clip.min.x), std::max(r.min.y, clip.min.y)},
            {std::min(r.max.x, clip.max.x), std::min(r.max.y, clip.max.y)}};
}

}  // namespace

SuggestionMark suggestion_mark(const CanvasGeometry& g, const Suggestion& suggestion) {
    const Vec2f a = pixel_to_screen(g, {suggestion.box.x0, suggestion.box.y0});
    const Vec2f b = pixel_to_screen(g, {suggestion.box.x1, suggestion.box.y1});
    SuggestionMark mark;
    mark.box = {a, b};
    // Outside the box, so the × never hides what the box covers: above its top right corner,
    // or below its bottom right corner when the box starts at the top of the visible picture.
    mark.drop_button = {{b.x - kDropButtonSize, a.y - kDropButtonSize}, {b.x, a.y}};
    if (mark.drop_button.min.y < g.visible.min.y)
        mark.drop_button = {{b.x - kDropButtonSize, b.y}, {b.x, b.y + kDropButtonSize}};
    // A box taller than the view keeps its × inside its top right corner, where it can be
    // reached at all.
    if (mark.drop_button.max.y > g.visible.max.y)
        mark.drop_button = {{b.x - kDropButtonSize, a.y}, {b.x, a.y + kDropButtonSize}};
    return mark;
}

std::string drop_button_key(size_t index) {
    return "##drop_suggestion_" + std::to_string(index);
}

std::optional<size_t> suggestion_marks_ui(const CanvasGeometry& g,
                                          std::span<const Suggestion> suggestions,
                                          WidgetRegistry& widgets, ImDrawList& list) {
    if (suggestions.empty() || g.visible.empty()) return std::nullopt;
    std::optional<size_t> dropped;
    list.PushClipRect(ImVec2(g.visible.min.x, g.visible.min.y),
                      ImVec2(g.visible.max.x, g.visible.max.y), true);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    for (size_t i = 0; i < suggestions.size(); ++i) {
        const SuggestionMark mark = suggestion_mark(g, suggestions[i]);
        list.AddRect(ImVec2(mark.box.min.x, mark.box.min.y), ImVec2(mark.box.max.x, mark.box.max.y),
                     kSuggestionColour, 0.0f, 0, kSuggestionLineWidth);

        // The × takes the pointer only where it shows: never over a scroll bar or the panel.
        const ScreenRect shown = clipped(mark.drop_button, g.visible);
        if (shown.empty()) continue;
        const ImGuiID id = ImGui::GetID(drop_button_key(i).c_str());
        const ImRect bb(ImVec2(shown.min.x, shown.min.y), ImVec2(shown.max.x, shown.max.y));
        bool hovered = false;
        bool held = false;
        // Laid over the picture without taking room in the layout, and out of the keyboard's
        // way: the panel's buttons are the keyboard's road to the suggestions.
        if (ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_NoNav)) {
            if (ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_NoNavFocus)) {
                dropped = i;
            }
            widgets.note(drop_button_key(i));
        }
        const ImVec2 b0(mark.drop_button.min.x, mark.drop_button.min.y);
        const ImVec2 b1(mark.drop_button.max.x, mark.drop_button.max.y);
        list.AddRectFilled(b0, b1,
                           hovered || held ? kDropButtonHoveredBackground : kDropButtonBackground);
        const float inset = kDropButtonSize * 0.25f;
        list.AddLine(ImVec2(b0.x + inset, b0.y + inset), ImVec2(b1.x - inset, b1.y - inset),
                     kSuggestionColour, 2.0f);
        list.AddLine(ImVec2(b1.x - inset, b0.y + inset), ImVec2(b0.x + inset, b1.y - inset),
                     kSuggestionColour, 2.0f);
    }
    ImGui::SetCursorScreenPos(cursor);
    list.PopClipRect();
    return dropped;
}

}  // namespace pixveil
