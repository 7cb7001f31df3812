// The status bar: one line across the bottom of the window with the last message, the work
// under way with its progress, and "中止" while a search runs. It keeps its height whatever it
// shows, so nothing above it moves when a message comes or goes; a message too long for it is
// shortened with "…" and shown whole in a tooltip.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/side_panel.h"
#include "ui/widget_registry.h"

namespace pixveil {

// What the status bar shows.
struct StatusBarParts {
    const std::optional<std::string>& status_message;
    std::optional<WorkShown> work = std::nullopt;
    bool detecting = false;  // a search runs: "中止" stands at the bar's end
};

// The bar's height in points for the current style and font: one row of controls and the
// window's padding above and below it.
float status_bar_height();

// Lays the bar out into the current window (one row): the work's label and bar first, then
// the message, then "中止"; "中止" goes to `perform`.
void status_bar_ui(const StatusBarParts& parts, WidgetRegistry& widgets,
                   const PerformCommand& perform);

}  // namespace pixveil
