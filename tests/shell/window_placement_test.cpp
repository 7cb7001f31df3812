// The window's first size: the default, shrunk to the work area, grown with the scale.
#include "shell/window_placement.h"

#include <gtest/gtest.h>

namespace pixveil {
namespace {

TEST(WindowPlacement, TheDefaultSizeFitsTheWorkAreaWithItsFrame) {
    struct Case {
        int work_w, work_h, frame_w, frame_h;
        float scale;
        WindowSize expected;
    };
    const Case cases[] = {
        {1920, 1080, 0, 0, 1, {1280, 800}},    // room enough
        {1280, 720, 0, 0, 1, {1280, 720}},     // a 720-line screen: no bottom cut off
        {1366, 728, 10, 37, 1, {1280, 691}},   // less a title bar and borders
        {3840, 2160, 0, 0, 2, {2560, 1600}},   // twice the density: twice the size
        {2560, 1440, 0, 30, 2, {2560, 1410}},  // which still fits the screen
        {200, 100, 0, 0, 1, {320, 240}},       // never smaller than usable
        {0, 0, 0, 0, 1, {1280, 800}},          // no work area known
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitted_window_size(c.work_w, c.work_h, c.frame_w, c.frame_h, c.scale),
                  c.expected)
            << c.work_w << " x " << c.work_h << " at " << c.scale;
    }
}

}  // namespace
}  // namespace pixveil
