// Keyboard shortcuts for the side panel's buttons, and the tooltips that name them.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <string>

#include "editing/history.h"
#include "editing/regions.h"
#include "headless_frame.h"
#include "ui/interface_texts.h"
#include "ui/keyboard_shortcuts.h"
#include "ui/side_panel.h"
#include "ui/widget_registry.h"

namespace pixveil::test {
namespace {

const std::filesystem::path kFixture =
    std::filesystem::path(PIXVEIL_FIXTURES_DIR) / "pngsuite" / "basn6a08.png";

struct Modifiers {
    bool ctrl = true;
    bool shift = false;
    bool alt = false;
};

class Shortcuts : public ::testing::Test {
  protected:
    void SetUp() override { frame.run_frames(2); }

    // Holds the modifiers, presses `key` for one frame and releases everything.
    void press(int key, Modifiers mods = {}) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = mods.ctrl;
        io.KeyShift = mods.shift;
        io.KeyAlt = mods.alt;
        frame.run_frame();
        io.KeysDown[key] = true;
        frame.run_frame();
        io.KeysDown[key] = false;
        frame.run_frame();
        io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
    }

    void open_fixture_with_an_edit() {
        frame.dialogs.open_answers.push_back(kFixture);
        ASSERT_TRUE(frame.click_widget("開く"));
        ASSERT_TRUE(frame.state.document.source_image.has_value());
        apply_brush_dab(frame.state.document, {16, 16}, 30, 12);
        push_history(frame.state.document);
        ASSERT_EQ(frame.state.document.history_index, 1u);
    }

    HeadlessFrame frame;
};

TEST_F(Shortcuts, EachShortcutDoesWhatItsButtonDoes) {
    if (!std::filesystem::exists(kFixture)) GTEST_SKIP() << "fixture missing";
    open_fixture_with_an_edit();
    struct Case {
        const char* rule;
        int key;
        Modifiers mods;
        uint64_t history_index;
        float zoom;
    };
    const std::vector<Case> steps = {
        {"Ctrl+Z undoes", GLFW_KEY_Z, {}, 0, 1.0f},
        {"Ctrl+Shift+Z redoes", GLFW_KEY_Z, {true, true, false}, 1, 1.0f},
        {"Ctrl+Z again", GLFW_KEY_Z, {}, 0, 1.0f},
        {"Ctrl+Y redoes", GLFW_KEY_Y, {}, 1, 1.0f},
        // the 32 x 32 picture is fitted at its own size, 100 %; the keys step the ladder
        {"Ctrl+= zooms in", GLFW_KEY_EQUAL, {}, 1, 1.5f},
        // "+" typed with Shift on most layouts
        {"Ctrl+Shift+= zooms in", GLFW_KEY_EQUAL, {true, true, false}, 1, 2.0f},
        {"Ctrl+keypad + zooms in", GLFW_KEY_KP_ADD, {}, 1, 3.0f},
        {"Ctrl+- zooms out", GLFW_KEY_MINUS, {}, 1, 2.0f},
        {"Ctrl+keypad - zooms out", GLFW_KEY_KP_SUBTRACT, {}, 1, 1.5f},
        {"Ctrl+1 shows real pixels", GLFW_KEY_1, {}, 1, 1.0f},
        {"Ctrl+- below real pixels", GLFW_KEY_MINUS, {}, 1, 2.0f / 3.0f},
        {"Ctrl+0 fits the whole picture", GLFW_KEY_0, {}, 1, 1.0f},
        // without Ctrl, or with Alt, nothing happens
        {"plain Z", GLFW_KEY_Z, {false, false, false}, 1, 1.0f},
        {"Ctrl+Alt+Z", GLFW_KEY_Z, {true, false, true}, 1, 1.0f},
        {"plain -", GLFW_KEY_MINUS, {false, false, false}, 1, 1.0f},
    };
    for (const Case& c : steps) {
        press(c.key, c.mods);
        EXPECT_EQ(frame.state.document.history_index, c.history_index) << c.rule;
        EXPECT_NEAR(frame.state.view.zoom, c.zoom, 1e-5f) << c.rule;
    }
}

TEST_F(Shortcuts, ZoomKeysStopAtTheLimitsLikeTheButtons) {
    for (int i = 0; i < 20; ++i)
        press(GLFW_KEY_MINUS);
    EXPECT_EQ(frame.state.view.zoom, 0.1f);
    for (int i = 0; i < 30; ++i)
        press(GLFW_KEY_EQUAL);
    EXPECT_EQ(frame.state.view.zoom, 8.0f);
    press(GLFW_KEY_0);
    EXPECT_EQ(frame.state.view.zoom, 1.0f);
    EXPECT_TRUE(frame.state.view.fitted);
}

TEST_F(Shortcuts, OpenAndSaveAskTheDialogsOncePerPress) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[GLFW_KEY_O] = true;
    frame.run_frames(90);  // held for a second and a half: no repeated dialogs
    io.KeysDown[GLFW_KEY_O] = false;
    io.KeyCtrl = false;
    frame.run_frame();
    EXPECT_EQ(frame.dialogs.open_calls, 1);

    press(GLFW_KEY_S);  // without a picture: the same message as the button
    EXPECT_EQ(frame.state.status_message, "画像が開かれていません");
    EXPECT_TRUE(frame.dialogs.save_requests.empty());
}

TEST_F(Shortcuts, NothingActsDuringAStrokeOrWhileASliderIsTyped) {
    if (!std::filesystem::exists(kFixture)) GTEST_SKIP() << "fixture missing";
    open_fixture_with_an_edit();

    // a stroke under way: the pointer held down on the picture (32 x 32 pixels, shown at the
    // top-left of the central panel)
    frame.move_mouse(215, 15);
    frame.run_frame();
    frame.set_button(0, true);
    frame.run_frame();
    frame.move_mouse(225, 25);
    frame.run_frame();
    ASSERT_TRUE(frame.state.gesture.stroke_active);
    press(GLFW_KEY_Z);
    press(GLFW_KEY_EQUAL);
    press(GLFW_KEY_O);
    EXPECT_TRUE(frame.state.gesture.stroke_active);
    EXPECT_EQ(frame.state.document.history_index, 1u);
    EXPECT_EQ(frame.state.view.zoom, 1.0f);
    EXPECT_EQ(frame.dialogs.open_calls, 1);  // the one of open_fixture_with_an_edit
    frame.set_button(0, false);
    frame.run_frames(2);
    ASSERT_FALSE(frame.state.gesture.stroke_active);
    ASSERT_EQ(frame.state.document.history_index, 2u);  // the stroke's own entry

    // the brush size's number field open for typing (Ctrl+click)
    const std::optional<WidgetRect> slider = frame.platform.widgets.find(kBrushSizeSliderId);
    ASSERT_TRUE(slider.has_value());
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    frame.click(slider->center_x(), slider->center_y());
    io.KeyCtrl = false;
    frame.run_frame();
    ASSERT_TRUE(io.WantTextInput);
    press(GLFW_KEY_Z);
    press(GLFW_KEY_0);
    EXPECT_EQ(frame.state.document.history_index, 2u);

    // a slider held with the pointer
    frame.click(900, 900);
    const std::optional<WidgetRect> zoom = frame.platform.widgets.find(kZoomSliderId);
    ASSERT_TRUE(zoom.has_value());
    frame.move_mouse(zoom->center_x(), zoom->center_y());
    frame.run_frame();
    frame.set_button(0, true);
    frame.run_frame();
    const float held_zoom = frame.state.view.zoom;
    press(GLFW_KEY_0);
    EXPECT_EQ(frame.state.view.zoom, held_zoom);
    frame.set_button(0, false);
    frame.run_frame();

    // and once all that is over, the shortcuts work again
    press(GLFW_KEY_Z);
    EXPECT_EQ(frame.state.document.history_index, 1u);
}

TEST_F(Shortcuts, LettersChooseTheToolAndBracketsSizeTheBrush) {
    const Modifiers none{false, false, false};
    struct Case {
        const char* rule;
        int key;
        Tool tool;
        uint32_t brush_size;
    };
    const std::vector<Case> steps = {
        {"M: the rectangle", GLFW_KEY_M, Tool::RectSelect, 30},
        {"L: the outline", GLFW_KEY_L, Tool::FreeSelect, 30},
        {"B: the brush", GLFW_KEY_B, Tool::Brush, 30},
        {"]: larger", GLFW_KEY_RIGHT_BRACKET, Tool::Brush, 35},
        {"[: smaller", GLFW_KEY_LEFT_BRACKET, Tool::Brush, 30},
    };
    for (const Case& c : steps) {
        press(c.key, none);
        EXPECT_EQ(frame.state.tools.tool, c.tool) << c.rule;
        EXPECT_EQ(frame.state.tools.brush_size, c.brush_size) << c.rule;
    }
    // The size stays within the brush's range (10 to 100 without a large picture).
    for (int i = 0; i < 30; ++i)
        press(GLFW_KEY_RIGHT_BRACKET, none);
    EXPECT_EQ(frame.state.tools.brush_size, 100u);
    for (int i = 0; i < 30; ++i)
        press(GLFW_KEY_LEFT_BRACKET, none);
    EXPECT_EQ(frame.state.tools.brush_size, 10u);
    // With Ctrl the letters are no tool keys (Ctrl+M and Ctrl+L do nothing).
    press(GLFW_KEY_M);
    EXPECT_EQ(frame.state.tools.tool, Tool::Brush);

    // Typed into "隠す語句", the letters are text.
    ASSERT_TRUE(frame.click_widget(kPhraseFieldId));
    frame.run_frame();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    press(GLFW_KEY_M, none);
    press(GLFW_KEY_RIGHT_BRACKET, none);
    EXPECT_EQ(frame.state.tools.tool, Tool::Brush);
    EXPECT_EQ(frame.state.tools.brush_size, 10u);
}

TEST_F(Shortcuts, ButtonTooltipsNameTheirShortcuts) {
    struct Case {
        const char* button;
        const char* shortcut;
    };
    const std::vector<Case> cases = {
        {"開く", "Ctrl+O"},
        {"保存", text::kSaveTooltip},
        {"Undo", "Ctrl+Z"},
        {"Redo", "Ctrl+Shift+Z / Ctrl+Y"},
        {"-", "Ctrl+-"},
        {"+", "Ctrl+="},
        {"全体", "Ctrl+0"},
        {"100%", "Ctrl+1"},
        // the tools' radio buttons name their keys
        {"筆", "B ([ と ] で筆径)"},
        {"選択範囲", "M"},
        {"自由選択", "L"},
    };
    for (const Case& c : cases) {
        const std::optional<WidgetRect> rect = frame.platform.widgets.find(c.button);
        ASSERT_TRUE(rect.has_value()) << c.button;
        frame.move_mouse(rect->center_x(), rect->center_y());
        frame.run_frames(2);
        // the tooltip is a window sized to its one line of text
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_NE(tooltip, nullptr) << c.button;
        EXPECT_TRUE(tooltip->Active) << c.button;
        const ImVec2 text = ImGui::CalcTextSize(c.shortcut);
        EXPECT_FLOAT_EQ(tooltip->ContentSize.x, text.x) << c.button;
    }
}

}  // namespace
}  // namespace pixveil::test
