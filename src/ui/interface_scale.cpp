// The interface's scale; see interface_scale.h.
#include "ui/interface_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pixveil {

namespace {

// Shared by the getter and setter below without a lock; the setter's clamp keeps it within 1 to 4.
float current_scale = 1.0f;

// Infinity would pass the sign test alone, so finiteness is checked too.
float or_one(float value) {
    return std::isfinite(value) && value > 0.0f ? value : 1.0f;
}

}  // namespace

float interface_scale_for(float content_scale, std::optional<std::string_view> gdk_scale) {
    float scale = or_one(content_scale);
    if (gdk_scale) {
        int value = 0;
        const auto [end, error] =
            std::from_chars(gdk_scale->data(), gdk_scale->data() + gdk_scale->size(), value);
        // Requires the whole text to parse: "2" counts, while "1.5" stops at the dot and is
        // ignored, leaving the content scale.
        if (error == std::errc() && end == gdk_scale->data() + gdk_scale->size() && value > 0) {
            scale = std::max(scale, float(value));
        }
    }
    // A content scale of 0.5 becomes 1; a GDK_SCALE of 8 becomes 4.
    return std::clamp(scale, kMinInterfaceScale, kMaxInterfaceScale);
}

float interface_scale() {
    return current_scale;
}

void set_interface_scale(float scale) {
    current_scale = std::clamp(or_one(scale), kMinInterfaceScale, kMaxInterfaceScale);
}

}  // namespace pixveil
