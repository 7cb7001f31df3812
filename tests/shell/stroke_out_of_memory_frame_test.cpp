// A brush stroke through the real frame whose memory for a new tile runs out: the k-th of the
// tile allocations of the stroke's write fails (k = 0, 1, ... until the write goes through), and
// each failed stroke must leave the layer as it was, keep the program running and say so in the
// status line. Only allocations of a whole tile's bytes fail, so the frame's other work (Dear
// ImGui, the texture, the history) goes on as it would.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "editing/edit_layer.h"
#include "editing_fixtures.h"
#include "failing_allocation.h"
#include "headless_frame.h"
#include "shell/file_actions.h"
#include "ui/interface_texts.h"

namespace pixveil::test {
namespace {

constexpr std::size_t kTileBytes = 64 * 64 * 4;

TEST(StrokeOutOfMemoryFrame, AFailedStrokeKeepsTheLayerAndSaysSo) {
    bool went_through = false;
    int failures = 0;
    for (long k = 0; k < 64 && !went_through; ++k) {
        HeadlessFrame frame;
        // 256 x 256: every tile whole, so each new tile is one allocation of kTileBytes.
        ASSERT_TRUE(install_picture(frame.state, random_picture(256, 256, 7)));
        frame.run_frames(3);
        const std::optional<WidgetRect> canvas = frame.platform.widgets.find("##canvas");
        ASSERT_TRUE(canvas.has_value());
        const RgbaImage before = frame.state.document.edit_layer->to_image();

        // A dab on the corner where four tiles meet (the picture is shown at scale 1).
        frame.move_mouse(canvas->x0 + 128, canvas->y0 + 128);
        frame.run_frame();
        fail_allocation(k, kTileBytes);
        frame.set_button(0, true);
        frame.run_frame();
        frame.set_button(0, false);
        frame.run_frame();
        disarm_allocation_failure();
        frame.run_frames(2);

        const RgbaImage after = frame.state.document.edit_layer->to_image();
        if (frame.state.status_message == std::string(text::kNotEnoughMemoryForStroke)) {
            ++failures;
            EXPECT_EQ(after, before) << "tile allocations failing from the " << k << "-th";
        } else {
            went_through = true;
            EXPECT_FALSE(frame.state.status_message.has_value()) << *frame.state.status_message;
            EXPECT_NE(after, before) << "the stroke wrote nothing";
        }
    }
    EXPECT_TRUE(went_through);
    // The dab makes four tiles, so the write failed after some of them were made too.
    EXPECT_GE(failures, 2);
}

}  // namespace
}  // namespace pixveil::test
