// The canvas inside the program's real frame: the central panel next to the side panel, laid
// out by frame_update, driven with simulated pointer input.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>

#include "canvas_test_harness.h"
#include "editing/layers.h"
#include "editing/picture_reduction.h"
#include "gesture_fields.h"
#include "headless_frame.h"

namespace pixveil {
namespace {

using test::HeadlessFrame;

// The central panel's view rectangle V in the last frame: all the space its layout had left.
ScreenRect central_view() {
    ImGuiWindow* window = ImGui::FindWindowByName("##central_panel");
    if (!window) return {};
    return {{window->DC.CursorStartPos.x, window->DC.CursorStartPos.y},
            {window->WorkRect.Max.x, window->WorkRect.Max.y}};
}

bool replaced(const AppState& state, int32_t x, int32_t y) {
    return state.document.edit_layer->pixel(uint32_t(x), uint32_t(y))[3] != 0;
}

TEST(CanvasInFrame, PlaceholderSitsAtTheCentralPanelsFirstItem) {
    HeadlessFrame f;
    f.run_frames(2);
    const ScreenRect view = central_view();
    ASSERT_FALSE(view.empty());
    EXPECT_GE(view.min.x, 200) << "right of the side panel";
    const auto label = f.platform.widgets.find("画像を開いてください");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->x0, view.min.x);
    EXPECT_EQ(label->y0, view.min.y);
}

TEST(CanvasInFrame, BrushPressBesideTheSidePanelEditsThePixelUnderThePointer) {
    HeadlessFrame f;
    test::install_test_picture(f.state, test::make_pattern_image(2800, 1800));
    f.state.view.zoom = f.state.view.last_zoom = 0.5f;
    f.state.view.fitted = false;
    f.run_frames(2);
    ASSERT_TRUE(f.state.display.display_texture);
    const ScreenRect view = central_view();
    f.move_mouse(view.min.x + 100.25f, view.min.y + 50.25f);  // over pixel (200, 100)
    f.run_frame();
    f.set_button(0, true);
    f.run_frame();
    EXPECT_EQ(test::last_brush_point(f.state.gesture), (PixelPos{200, 100}));
    EXPECT_TRUE(replaced(f.state, 200, 100));
    EXPECT_TRUE(f.platform.repaint_requested);
    const size_t uploads = f.textures.uploads.size();

    // The next frame, the release, first uploads the dab, then ends the stroke.
    f.set_button(0, false);
    f.run_frame();
    EXPECT_EQ(f.state.document.history.size(), 2u);
    EXPECT_FALSE(f.state.gesture.stroke_active);
    EXPECT_GT(f.textures.uploads.size(), uploads);
    // Shown at half size, the texture holds the picture reduced by 2: the texel of the block
    // the pixel lies in shows the dab.
    ASSERT_EQ(f.state.display.display_texture->reduction(), 2u);
    const RgbaImage& shown = f.textures.textures.at(f.state.display.display_texture->tiles()[0].id);
    const RgbaImage composed =
        compose_layers(*f.state.document.source_image, *f.state.document.edit_layer);
    uint8_t block[4];
    reduce_rows(&composed.pixels[composed.offset(200, 100)], size_t(composed.width) * 4, 2, 2, 2,
                block, 4);
    EXPECT_TRUE(std::equal(block, block + 4, &shown.pixels[shown.offset(100, 50)]));
}

TEST(CanvasInFrame, TheWheelScrollsThePanelUnderThePointer) {
    HeadlessFrame f;
    test::install_test_picture(f.state, test::make_pattern_image(2800, 1800));
    f.state.view.zoom = f.state.view.last_zoom = 1.0f;
    f.state.view.fitted = false;
    f.run_frames(2);
    f.move_mouse(100, 300);  // over the side panel: the canvas stays
    f.scroll(0, -2);
    f.run_frame();
    EXPECT_EQ(f.state.view.scroll_offset, (Vec2f{0, 0}));
    const ScreenRect view = central_view();
    f.move_mouse(view.min.x + 300, view.min.y + 300);  // over the canvas
    f.scroll(0, -2);                                   // two notches towards the user
    f.run_frame();
    EXPECT_EQ(f.state.view.scroll_offset, (Vec2f{0, 100}));
}

TEST(CanvasInFrame, ArrowKeysScrollTheCanvasOnlyWhileTheSidePanelHasNoFocus) {
    HeadlessFrame f;
    test::install_test_picture(f.state, test::make_pattern_image(3000, 2000));
    f.state.view.zoom = f.state.view.last_zoom = 1.0f;
    f.state.view.fitted = false;
    f.run_frames(2);
    ImGuiIO& io = ImGui::GetIO();
    const auto tap_right = [&] {
        io.KeysDown[GLFW_KEY_RIGHT] = true;
        f.run_frame();
        io.KeysDown[GLFW_KEY_RIGHT] = false;
        f.run_frame();
    };
    // A control of the side panel was used last: the arrows are the panel's.
    ASSERT_TRUE(f.click_widget("筆"));
    tap_right();
    EXPECT_EQ(f.state.view.scroll_offset, (Vec2f{0, 0}));
    // A click into the canvas's panel gives the arrows to it: here into the corner between the
    // scroll bars, which edits nothing.
    const ScreenRect view = central_view();
    f.move_mouse(view.max.x - 7, view.max.y - 7);
    f.run_frame();
    f.set_button(0, true);
    f.run_frame();
    f.set_button(0, false);
    f.run_frame();
    tap_right();
    EXPECT_EQ(f.state.view.scroll_offset, (Vec2f{50, 0}));
    EXPECT_EQ(f.state.document.history.size(), 1u);
}

TEST(CanvasInFrame, SpaceOverTheCanvasPansEvenAfterTheSidePanelWasReachedByKeyboard) {
    HeadlessFrame f;
    test::install_test_picture(f.state, test::make_pattern_image(3000, 2000));
    f.state.view.zoom = f.state.view.last_zoom = 1.0f;
    f.state.view.fitted = false;
    f.enable_keyboard_navigation();
    ImGuiIO& io = ImGui::GetIO();
    f.run_frames(2);
    // Tab: the keyboard is on "開く", whose press would open the dialog.
    io.KeysDown[GLFW_KEY_TAB] = true;
    f.run_frame();
    io.KeysDown[GLFW_KEY_TAB] = false;
    f.run_frame();
    ASSERT_STREQ(ImGui::GetCurrentContext()->NavWindow->Name, "##side_panel");
    const ScreenRect view = central_view();
    f.move_mouse(view.min.x + 400, view.min.y + 300);
    f.run_frame();
    io.KeysDown[GLFW_KEY_SPACE] = true;
    f.run_frame();
    EXPECT_EQ(f.dialogs.open_calls, 0) << "Space pressed the side panel's button";
    f.set_button(0, true);
    f.run_frame();
    f.move_mouse(view.min.x + 300, view.min.y + 250);
    f.run_frame();
    f.set_button(0, false);
    io.KeysDown[GLFW_KEY_SPACE] = false;
    f.run_frame();
    EXPECT_EQ(f.state.view.scroll_offset, (Vec2f{100, 50}));
    EXPECT_EQ(f.state.document.history.size(), 1u);
    EXPECT_EQ(f.dialogs.open_calls, 0);
}

}  // namespace
}  // namespace pixveil
