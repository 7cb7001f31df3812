// The frame's panels: the side panel's width and its draggable edge, the central panel beside
// it, the status bar under both, and the order of the steps of one frame.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>

#include "editing/history.h"
#include "editing/regions.h"
#include "headless_frame.h"
#include "shell/panel_layout.h"
#include "ui/interface_texts.h"
#include "ui/status_bar.h"
#include "ui/widget_registry.h"

namespace pixveil::test {
namespace {

constexpr float kWidth = 1600;
constexpr float kHeight = 1000;

ImRect window_rect(const char* name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    EXPECT_NE(window, nullptr) << name;
    return window ? window->Rect() : ImRect();
}

void expect_panels_split_at(float edge) {
    const ImRect side = window_rect("##side_panel");
    const ImRect central = window_rect("##central_panel");
    const ImRect bar = window_rect("##status_bar");
    const float panels = kHeight - status_bar_height();
    EXPECT_FLOAT_EQ(side.Min.x, 0);
    EXPECT_FLOAT_EQ(side.Max.x, edge);
    EXPECT_FLOAT_EQ(side.GetHeight(), panels);
    EXPECT_FLOAT_EQ(central.Min.x, edge);
    EXPECT_FLOAT_EQ(central.Max.x, kWidth);
    EXPECT_FLOAT_EQ(central.GetHeight(), panels);
    // the status bar across the whole bottom, under both panels
    EXPECT_FLOAT_EQ(bar.Min.x, 0);
    EXPECT_FLOAT_EQ(bar.Max.x, kWidth);
    EXPECT_FLOAT_EQ(bar.Min.y, panels);
    EXPECT_FLOAT_EQ(bar.Max.y, kHeight);
}

TEST(FrameLayout, SidePanelStartsAt200PointsAndTheCentralPanelTakesTheRest) {
    HeadlessFrame frame(kWidth, kHeight);
    frame.run_frames(2);
    EXPECT_FLOAT_EQ(side_panel_width(frame.state.panel), 200);
    expect_panels_split_at(200);
}

TEST(FrameLayout, DraggingTheInnerEdgeResizesDownTo96WithNoUpperLimit) {
    struct Case {
        const char* rule;
        std::vector<float> pointer_x;  // where the pointer goes during one drag from the edge
        float expected;
    };
    const std::vector<Case> cases = {
        {"wider", {450}, 450},
        {"narrower", {150}, 150},
        {"clamped at 96", {10}, 96},
        // far wider than the default, nearly the whole window
        {"no upper limit", {1500}, 1500},
        // below the minimum and back: the edge follows the pointer again
        {"back from the clamp", {0, 60, 300}, 300},
    };
    // past the window's right border the edge stops there, and comes back at once
    const std::vector<Case> beyond = {
        {"stops at the window's border", {1900}, kWidth},
        {"back from the border", {2500, 700}, 700},
    };
    for (const Case& c : cases) {
        HeadlessFrame frame(kWidth, kHeight);
        frame.run_frames(2);
        frame.move_mouse(200, 500);
        frame.run_frame();
        frame.set_button(0, true);
        frame.run_frame();
        for (float x : c.pointer_x) {
            frame.move_mouse(x, 500);
            frame.run_frame();
        }
        // the panels follow within the frame the pointer moves
        EXPECT_FLOAT_EQ(side_panel_width(frame.state.panel), c.expected) << c.rule;
        frame.set_button(0, false);
        frame.run_frame();
        frame.move_mouse(800, 500);
        frame.run_frames(2);
        EXPECT_FLOAT_EQ(side_panel_width(frame.state.panel), c.expected) << c.rule;
        expect_panels_split_at(c.expected);
    }
    for (const Case& c : beyond) {
        HeadlessFrame frame(kWidth, kHeight);
        frame.run_frames(2);
        frame.move_mouse(200, 500);
        frame.run_frame();
        frame.set_button(0, true);
        frame.run_frame();
        for (float x : c.pointer_x) {
            frame.move_mouse(x, 500);
            frame.run_frame();
        }
        frame.set_button(0, false);
        frame.run_frames(2);
        EXPECT_FLOAT_EQ(side_panel_width(frame.state.panel), c.expected) << c.rule;
        EXPECT_FLOAT_EQ(window_rect("##side_panel").Max.x, c.expected) << c.rule;
    }
}

TEST(FrameLayout, AWindowNarrowerThanThePanelKeepsTheEdgeInReach) {
    HeadlessFrame frame(kWidth, kHeight);
    frame.run_frames(2);
    frame.drag(ImVec2(200, 400), ImVec2(800, 400));
    frame.set_display_size(500, kHeight);
    frame.run_frames(2);
    EXPECT_FLOAT_EQ(side_panel_width(frame.state.panel), 500);
    // grabbed at the window's border it can be made narrower again
    frame.drag(ImVec2(499, 400), ImVec2(300, 400));
    frame.run_frame();
    EXPECT_FLOAT_EQ(side_panel_width(frame.state.panel), 301);
    // and a wider window shows the stored width again
    frame.set_display_size(kWidth, kHeight);
    frame.run_frames(2);
    EXPECT_FLOAT_EQ(side_panel_width(frame.state.panel), 301);
}

TEST(FrameLayout, TheEdgeCanBeTakenAgainAfterADrag) {
    HeadlessFrame frame(kWidth, kHeight);
    frame.run_frames(2);
    frame.drag(ImVec2(200, 400), ImVec2(500, 400));
    frame.run_frame();
    frame.drag(ImVec2(500, 400), ImVec2(350, 420));
    frame.run_frame();
    EXPECT_FLOAT_EQ(side_panel_width(frame.state.panel), 350);
}

TEST(FrameLayout, PointerWorkAwayFromTheEdgeLeavesTheWidthAlone) {
    HeadlessFrame frame(kWidth, kHeight);
    frame.run_frames(2);
    // a drag that starts inside the side panel, and one on the canvas
    frame.drag(ImVec2(100, 600), ImVec2(400, 600));
    frame.drag(ImVec2(800, 600), ImVec2(150, 600));
    frame.run_frame();
    EXPECT_FLOAT_EQ(side_panel_width(frame.state.panel), 200);
}

TEST(FrameLayout, EachContextStartsFromTheDefaultWidth) {
    {
        HeadlessFrame frame(kWidth, kHeight);
        frame.run_frames(2);
        frame.drag(ImVec2(200, 400), ImVec2(600, 400));
        ASSERT_FLOAT_EQ(side_panel_width(frame.state.panel), 600);
    }
    HeadlessFrame next(kWidth, kHeight);
    next.run_frames(2);
    EXPECT_FLOAT_EQ(side_panel_width(next.state.panel), 200);
}

TEST(FrameLayout, TheLayoutFollowsTheWindowSize) {
    HeadlessFrame frame(kWidth, kHeight);
    frame.run_frames(2);
    frame.set_display_size(900, 600);
    frame.run_frames(2);
    const ImRect side = window_rect("##side_panel");
    const ImRect central = window_rect("##central_panel");
    EXPECT_FLOAT_EQ(side.GetHeight(), 600 - status_bar_height());
    EXPECT_FLOAT_EQ(central.Min.x, 200);
    EXPECT_FLOAT_EQ(central.Max.x, 900);
    EXPECT_FLOAT_EQ(window_rect("##status_bar").Max.y, 600);
}

TEST(FrameLayout, TabBringsTheKeyboardToTheSidePanelWithAVisibleOutline) {
    HeadlessFrame frame(kWidth, kHeight);
    frame.run_frames(2);
    const auto outlined = [&](const char* label) {
        const auto rect = frame.platform.widgets.find(label);
        EXPECT_TRUE(rect) << label;
        if (!rect) return false;
        const ImU32 colour = ImGui::GetColorU32(ImGuiCol_NavHighlight);
        ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                if (v.col == colour && v.pos.x <= rect->x0 && v.pos.y <= rect->y0 &&
                    v.pos.x > rect->x0 - 8 && v.pos.y > rect->y0 - 8) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_FALSE(outlined(text::kOpen));
    frame.enable_keyboard_navigation();
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[GLFW_KEY_TAB] = true;
    frame.run_frame();
    io.KeysDown[GLFW_KEY_TAB] = false;
    frame.run_frame();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_NE(g.NavWindow, nullptr);
    EXPECT_STREQ(g.NavWindow->Name, "##side_panel");
    EXPECT_TRUE(outlined(text::kOpen));
}

TEST(FrameLayout, AShortWindowScrollsTheSidePanelToItsLastControls) {
    HeadlessFrame frame(900, 400);
    frame.run_frames(2);
    ImGuiWindow* side = ImGui::FindWindowByName("##side_panel");
    ASSERT_NE(side, nullptr);
    const auto last = frame.platform.widgets.find(text::kClearSuggestions);
    ASSERT_TRUE(last);
    ASSERT_GT(last->y1, side->Rect().Max.y) << "the test needs a panel too short";
    EXPECT_TRUE(side->ScrollbarY) << "a scroll bar shows that there is more";
    // The wheel over the panel brings the last row into view.
    frame.move_mouse(100, 200);
    for (int i = 0; i < 20; ++i) {
        frame.scroll(0, -1);
        frame.run_frame();
    }
    const auto scrolled = frame.platform.widgets.find(text::kClearSuggestions);
    ASSERT_TRUE(scrolled);
    EXPECT_LE(scrolled->y1, side->Rect().Max.y);
    EXPECT_GE(scrolled->y0, side->Rect().Min.y);
    // and it can be clicked there
    frame.state.detection.suggestions.push_back({});
    ASSERT_TRUE(frame.click_widget(text::kClearSuggestions));
    EXPECT_TRUE(frame.state.detection.suggestions.empty());
}

TEST(FrameLayout, FirstFrameInstallsFontsAndEveryFrameEndsWithDrawData) {
    HeadlessFrame frame(kWidth, kHeight);
    EXPECT_FALSE(frame.state.fonts.fonts_installed);
    frame.run_frame();
    EXPECT_TRUE(frame.state.fonts.fonts_installed);
    ASSERT_NE(frame.draw_data(), nullptr);
    EXPECT_TRUE(frame.draw_data()->Valid);
    EXPECT_GT(frame.draw_data()->CmdListsCount, 0);
    // the side panel's controls were laid out in this frame and can be found
    EXPECT_TRUE(frame.platform.widgets.find("開く").has_value());
}

TEST(FrameLayout, WithoutAPictureTheCanvasShowsOnlyThePlaceholder) {
    HeadlessFrame frame(kWidth, kHeight);
    frame.run_frames(2);
    const std::optional<WidgetRect> label = frame.platform.widgets.find("画像を開いてください");
    ASSERT_TRUE(label.has_value());
    // at the central panel's first item position
    const ImRect central = window_rect("##central_panel");
    EXPECT_FLOAT_EQ(label->x0, central.Min.x + ImGui::GetStyle().WindowPadding.x);
    EXPECT_FLOAT_EQ(label->y0, central.Min.y + ImGui::GetStyle().WindowPadding.y);
    const uint64_t generation = frame.state.document.edit_generation;
    // pointer work on the empty canvas changes nothing
    frame.drag(ImVec2(700, 400), ImVec2(900, 500));
    frame.click(800, 300);
    EXPECT_EQ(frame.state.document.edit_generation, generation);
    EXPECT_FALSE(frame.state.gesture.stroke_active);
    EXPECT_TRUE(frame.textures.uploads.empty());
    EXPECT_FALSE(frame.state.display.display_texture.has_value());
}

}  // namespace
}  // namespace pixveil::test

namespace pixveil::test {
namespace {

// What the display texture holds, as one picture (it may be tiled).
RgbaImage displayed_picture(const HeadlessFrame& frame) {
    const TextureHandle& handle = *frame.state.display.display_texture;
    RgbaImage out = make_blank_image(handle.width(), handle.height());
    for (const TextureTile& tile : handle.tiles()) {
        const RgbaImage& part = frame.textures.textures.at(tile.id);
        for (uint32_t y = 0; y < tile.height; ++y) {
            for (uint32_t x = 0; x < tile.width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    out.pixels[out.offset(tile.x + x, tile.y + y) + c] =
                        part.pixels[part.offset(x, y) + c];
                }
            }
        }
    }
    return out;
}

TEST(FrameOrder, ASidePanelChangeIsDrawnInTheSameFrame) {
    const std::filesystem::path fixture =
        std::filesystem::path(PIXVEIL_FIXTURES_DIR) / "pngsuite" / "basn6a08.png";
    if (!std::filesystem::exists(fixture)) GTEST_SKIP() << "fixture missing";
    HeadlessFrame frame(kWidth, kHeight);
    frame.run_frames(2);
    frame.dialogs.open_answers.push_back(fixture);
    ASSERT_TRUE(frame.click_widget("開く"));
    // the open happened in the last frame, and its canvas already shows the picture
    ASSERT_TRUE(frame.state.display.display_texture.has_value());
    EXPECT_EQ(displayed_picture(frame), *frame.state.document.source_image);

    apply_brush_dab(frame.state.document, {16, 16}, 30, 12);
    push_history(frame.state.document);
    frame.run_frame();
    const RgbaImage painted = displayed_picture(frame);
    ASSERT_NE(painted, *frame.state.document.source_image);

    // the undo's frame draws the undone picture, not the one before it
    ASSERT_TRUE(frame.click_widget("Undo"));
    EXPECT_EQ(displayed_picture(frame), *frame.state.document.source_image);
}

}  // namespace
}  // namespace pixveil::test
