#include "ui/widget_registry.h"

#include <imgui.h>

#include <map>

namespace pixveil {

namespace {
std::map<std::string, WidgetRect, std::less<>>& widgets() {
    static std::map<std::string, WidgetRect, std::less<>> map;
    return map;
}
}  // namespace

void note_widget(std::string_view label) {
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    widgets().insert_or_assign(std::string(label), WidgetRect{min.x, min.y, max.x, max.y});
}

std::optional<WidgetRect> find_widget(std::string_view label) {
    auto it = widgets().find(label);
    if (it == widgets().end()) return std::nullopt;
    return it->second;
}

void clear_widgets() {
    widgets().clear();
}

}  // namespace pixveil
