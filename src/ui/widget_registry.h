// Where the labelled controls were laid out in the last frame, in screen points. The frame
// tests and the end-to-end driver find a control by its label this way, as a person finds it
// by reading it. The shell owns one registry per window and hands it to the panels.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pixveil {

struct WidgetRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float center_x() const { return (x0 + x1) * 0.5f; }
    float center_y() const { return (y0 + y1) * 0.5f; }
};

class WidgetRegistry {
  public:
    // Records the last item's rectangle under `label`. Call right after the widget.
    void note(std::string_view label);
    std::optional<WidgetRect> find(std::string_view label) const;
    // Forgets everything recorded; the frame code calls this at the start of each frame.
    void clear() { widgets_.clear(); }

  private:
    std::map<std::string, WidgetRect, std::less<>> widgets_;
};

}  // namespace pixveil
