// The zoom's rules: the range from the smaller of 10 % and the fit up to 800 %, the ladder that
// "-" and "+" step through, and which actions leave the fit.
#include "ui/view_zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pixveil {
namespace {

TEST(ZoomLadder, PlusAndMinusWalkTheUsualValuesAndStopAtTheEnds) {
    // From the fit of a 24-megapixel photo in a small window (17.5 %) up and back down.
    ViewState view;
    view.fit_zoom = view.zoom = 0.175f;
    std::vector<float> up;
    for (int i = 0; i < 12; ++i) {
        zoom_in(view);
        up.push_back(view.zoom);
    }
    const std::vector<float> expected_up = {0.2f, 0.25f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 1.0f,
                                            1.5f, 2.0f,  3.0f,        4.0f, 6.0f,        8.0f};
    EXPECT_EQ(up, expected_up);
    zoom_in(view);
    EXPECT_EQ(view.zoom, 8.0f);  // the top stays
    EXPECT_FALSE(view.fitted);

    for (int i = 0; i < 11; ++i)
        zoom_out(view);
    EXPECT_EQ(view.zoom, 0.2f);
    zoom_out(view);
    EXPECT_EQ(view.zoom, 0.15f);
    zoom_out(view);
    EXPECT_EQ(view.zoom, 0.1f);
    zoom_out(view);
    EXPECT_EQ(view.zoom, 0.1f);  // 10 % is the bottom when the fit is larger
}

TEST(ZoomLadder, AHugePictureCanGoDownToItsFitAndBackOntoTheLadder) {
    ViewState view;
    view.fit_zoom = 0.02f;  // 54000 pixels wide in 1080 points
    view.zoom = 0.1f;
    zoom_out(view);
    EXPECT_EQ(view.zoom, 0.02f);
    zoom_out(view);
    EXPECT_EQ(view.zoom, 0.02f);
    zoom_in(view);
    EXPECT_EQ(view.zoom, 0.1f);
    // The slider and the wheel are held to the same range.
    set_zoom(view, 0.001f);
    EXPECT_EQ(view.zoom, 0.02f);
    set_zoom(view, 50.0f);
    EXPECT_EQ(view.zoom, 8.0f);
    set_zoom(view, std::nanf(""));
    EXPECT_EQ(view.zoom, 0.02f);
}

TEST(ZoomLadder, AZoomCloseToAStepCountsAsThatStep) {
    // A wheel's products land near the ladder's values; "+" must not stop at the same value.
    EXPECT_EQ(zoom_step_in(0.99995f), 1.5f);
    EXPECT_EQ(zoom_step_in(1.0004f), 1.5f);
    EXPECT_EQ(zoom_step_out(1.0004f, 1.0f), 2.0f / 3.0f);
    EXPECT_EQ(zoom_step_in(1.1f), 1.5f);  // between steps: the next one up
    EXPECT_EQ(zoom_step_out(1.1f, 1.0f), 1.0f);
}

TEST(ZoomActions, FitFollowsAgainOnlyAfterTheFitAction) {
    ViewState view;
    view.fit_zoom = 0.4f;
    view.zoom = 0.4f;
    EXPECT_TRUE(view.fitted);  // a new view starts fitted
    zoom_to_real_pixels(view);
    EXPECT_EQ(view.zoom, 1.0f);
    EXPECT_FALSE(view.fitted);
    zoom_by_wheel(view, 2.0f, {300, 200});
    EXPECT_FLOAT_EQ(view.zoom, 1.5625f);
    ASSERT_TRUE(view.zoom_anchor);
    EXPECT_EQ(*view.zoom_anchor, (Vec2f{300, 200}));
    zoom_by_wheel(view, -0.5f, {300, 200});  // a touchpad's fraction of a notch
    EXPECT_FLOAT_EQ(view.zoom, 1.5625f / std::sqrt(1.25f));
    zoom_to_fit(view);
    EXPECT_TRUE(view.fitted);
    EXPECT_EQ(view.zoom, 0.4f);
    EXPECT_FALSE(view.zoom_anchor);
}

}  // namespace
}  // namespace pixveil
