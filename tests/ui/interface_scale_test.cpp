// The interface's scale from the content scale and GDK_SCALE.
#include "ui/interface_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pixveil {
namespace {

TEST(InterfaceScale, TheLargerOfTheContentScaleAndGdkScaleWithinTheLimits) {
    struct Case {
        float content;
        std::optional<std::string_view> gdk;
        float expected;
    };
    const Case cases[] = {
        {1.0f, std::nullopt, 1.0f},
        {2.0f, std::nullopt, 2.0f},  // Xft.dpi 192
        {1.5f, std::nullopt, 1.5f},
        {1.0f, "2", 2.0f},  // GTK doubled by GDK_SCALE
        {1.5f, "1", 1.5f},
        {2.0f, "1", 2.0f},
        {1.0f, "", 1.0f},  // set but empty, or not a whole number: ignored
        {1.0f, "2x", 1.0f},
        {1.0f, "-3", 1.0f},
        {0.5f, std::nullopt, 1.0f},  // never below 1
        {9.0f, std::nullopt, 4.0f},  // nor above 4
        {std::nanf(""), std::nullopt, 1.0f},
        {std::numeric_limits<float>::infinity(), "2", 2.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(interface_scale_for(c.content, c.gdk), c.expected)
            << c.content << " / " << (c.gdk ? *c.gdk : "unset");
    }
}

}  // namespace
}  // namespace pixveil
