// The widget registry; see widget_registry.h.
#include "ui/widget_registry.h"

#include <imgui.h>

namespace pixveil {

void WidgetRegistry::note(std::string_view label) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    widgets_.insert_or_assign(std::string(label), WidgetRect{min.x, min.y, max.x, max.y});
}

std::optional<WidgetRect> WidgetRegistry::find(std::string_view label) const {
    const auto it = widgets_.find(label);
    if (it == widgets_.end()) return std::nullopt;
    return it->second;
}

}  // namespace pixveil
