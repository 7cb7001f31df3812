// The side panel's controls, driven through the real frame with simulated pointer and keys.
#include "ui/side_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>

#include "editing/history.h"
#include "editing/regions.h"
#include "fileio/open_image.h"
#include "headless_frame.h"
#include "shell/file_actions.h"
#include "shell/glyph_coverage.h"
#include "shell/panel_layout.h"
#include "support/scratch_directory.h"
#include "ui/interface_texts.h"
#include "ui/widget_registry.h"

namespace pixveil::test {
namespace {

// Tests that open this picture check that it exists and skip otherwise, so a missing fixture shows
// up as skipped tests and not as failures.
const std::filesystem::path kFixture =
    std::filesystem::path(PIXVEIL_FIXTURES_DIR) / "pngsuite" / "basn6a08.png";

// Looks a control up in the registry by its caption or id. A missing key is recorded as a failure,
// but the test runs on with a zero rectangle, so the first "has_value" failure explains the odd
// coordinates after it. A function that returns a value cannot use ASSERT, which is why this
// expects.
WidgetRect widget(const HeadlessFrame& frame, std::string_view key) {
    std::optional<WidgetRect> rect = frame.platform.widgets.find(key);
    EXPECT_TRUE(rect.has_value()) << key;
    return rect.value_or(WidgetRect{});
}

// Works on the application state in two ways: by simulated pointer and text input, or by writing
// to frame.state and running a frame so that the panel is laid out from it. Results are read back
// from the state, the widget registry and ImGui's own windows.
class SidePanel : public ::testing::Test {
  protected:
    // Lays the interface out before a test starts, so that the controls already have their
    // rectangles when they are first looked up.
    void SetUp() override { frame.run_frames(2); }

    // Where the side panel's text wraps: the right edge of its content region.
    static float panel_content_right() {
        // ImGui returns null for a window that was never begun. The failure is then recorded and 0
        // returned, so the caller does not go through a null pointer.
        ImGuiWindow* panel = ImGui::FindWindowByName("##side_panel");
        EXPECT_NE(panel, nullptr);
        return panel ? panel->WorkRect.Max.x : 0.0f;
    }

    // A failed ASSERT leaves this helper but not the test that called it: the remaining clicks are
    // dropped and the test goes on with its own checks.
    void click(std::string_view key, int times = 1) {
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(frame.click_widget(key)) << key;
    }

    // Ctrl+click turns a slider into a number field; the text replaces what it holds.
    void type_into(std::string_view slider, const char* text) {
        // The rectangle comes from the last frame drawn, so a changed layout needs a frame before
        // this call.
        const WidgetRect rect = widget(frame, slider);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        frame.click(rect.center_x(), rect.center_y());
        // Ctrl has to be up before the text arrives, because ImGui's text fields ignore characters
        // while Ctrl is held.
        io.KeyCtrl = false;
        frame.run_frame();
        // The characters are queued here and reach the field in the next frame. Closing it by the
        // click in the same frame would lose them.
        io.AddInputCharactersUTF8(text);
        frame.run_frame();
        frame.click(900, 900);  // away: the field closes
        frame.run_frame();
    }

    // Presses at the slider's centre and moves level to x. A held slider keeps following the
    // pointer, so x may lie far outside the window; that is how the tests reach the ends of a
    // range.
    void drag_slider_to(std::string_view slider, float x) {
        const WidgetRect rect = widget(frame, slider);
        frame.drag(ImVec2(rect.center_x(), rect.center_y()), ImVec2(x, rect.center_y()));
        frame.run_frame();
    }

    // GoogleTest builds a new fixture object for each test, so tool, zoom, history and queued
    // dialog answers do not carry over from one test to the next.
    HeadlessFrame frame;
};

// Both labels are missing from the registry while their texts are unset, so looking up their keys
// tells whether they were drawn. The file label is registered under its prefix alone, whatever the
// name.
TEST_F(SidePanel, StartsWithTheDefaultsAndNoConditionalLabels) {
    EXPECT_FALSE(frame.platform.widgets.find("ファイル: ").has_value());
    EXPECT_FALSE(frame.platform.widgets.find(kStatusWidgetKey).has_value());
    EXPECT_EQ(frame.state.tools.tool, Tool::Brush);
    EXPECT_EQ(frame.state.tools.brush_size, 30u);
    EXPECT_EQ(frame.state.tools.mosaic_size, 12u);
    EXPECT_EQ(frame.state.view.zoom, 1.0f);
    EXPECT_FALSE(frame.state.keep_metadata) << "メタデータを残す starts off at every start";
}

TEST_F(SidePanel, RowsComeInOrderWithUndoRedoAndTheZoomButtonsSideBySide) {
    // The name is set straight on the state because its label exists only with a name; without it
    // the "ファイル: " row below could not be found.
    frame.state.file.file_name = "a.png";
    frame.state.status_message = "保存しました: /tmp/a.png";
    frame.run_frame();
    // one control per row, top to bottom; the lists inside are rows of several
    const std::vector<std::vector<std::string_view>> rows = {
        {"開く", "保存"},
        {"メタデータを残す"},
        {"ファイル: "},
        {"Undo", "Redo"},
        {"モード"},
        {"筆"},
        {"選択範囲"},
        {"自由選択"},
        {"筆径"},
        {kBrushSizeSliderId},
        {"モザイクサイズ"},
        {kMosaicSizeSliderId},
        {text::kZoomLabel},
        {kZoomSliderId},
        {"-", "+", text::kZoomFit, "100%"},
        {text::kSecureMosaic},
        {text::kDetectFaces},
        {text::kDetectText},
        {text::kDetectPersonal},
        {text::kHidePhrase},
        {kPhraseFieldId, text::kFindPhrase},
        {text::kApplySuggestions, text::kClearSuggestions},
    };
    // Carries the lower edge of one row to the next, so each row is checked against its
    // predecessor and the whole list proves the order from top to bottom.
    float previous_bottom = 0;
    const GlyphCoverage atlas_characters;
    for (const auto& row : rows) {
        // every caption's characters are in the font atlas from the first frame on
        for (std::string_view key : row) {
            // Keys with "##" in front are ImGui ids that are never displayed, so their characters
            // need no glyphs.
            if (key.starts_with("##")) continue;
            for (char32_t cp : decode_utf8(key))
                EXPECT_TRUE(atlas_characters.contains(cp)) << key;
        }
        // The first control stands for its row: the others must share its top edge, and its bottom
        // edge is what the next row is measured against.
        const WidgetRect first = widget(frame, row[0]);
        EXPECT_GE(first.y0, previous_bottom) << row[0] << " is not below the row before";
        float previous_right = first.x1;
        for (size_t i = 1; i < row.size(); ++i) {
            const WidgetRect next = widget(frame, row[i]);
            EXPECT_FLOAT_EQ(next.y0, first.y0) << row[i] << " is not on the row of " << row[0];
            // Strictly greater, so neighbours may neither overlap nor touch, and the order in the
            // list is the order from left to right.
            EXPECT_GT(next.x0, previous_right) << row[i];
            previous_right = next.x1;
        }
        // and no control reaches past the panel's edge, where its caption would be cut off
        const float panel_right = side_panel_width(frame.state.panel);
        for (std::string_view key : row)
            EXPECT_LE(widget(frame, key).x1, panel_right) << key << " is cut off by the panel";
        previous_bottom = first.y1;
    }
}

// Two clicks tell a toggle from a button that merely sets a value: the box goes from on to off and
// back. The unchanged edit generation shows that the choice is a setting and does not count as an
// edit.
TEST_F(SidePanel, ProtectionCheckBoxStartsOnAndTogglesWithoutTouchingTheLayers) {
    EXPECT_TRUE(frame.state.tools.secure_mosaic);
    const uint64_t generation = frame.state.document.edit_generation;
    click(text::kSecureMosaic);
    EXPECT_FALSE(frame.state.tools.secure_mosaic);
    click(text::kSecureMosaic);
    EXPECT_TRUE(frame.state.tools.secure_mosaic);
    EXPECT_EQ(frame.state.document.edit_generation, generation);
    // the tooltip's characters are in the font atlas from the first frame on
    const GlyphCoverage atlas_characters;
    for (char32_t cp : decode_utf8(text::kSecureMosaicTooltip))
        EXPECT_TRUE(atlas_characters.contains(cp));
}

// Ticked, the next save keeps the opened PNG's metadata; nothing else changes.
TEST_F(SidePanel, KeepMetadataCheckBoxTogglesTheChoiceOfTheNextSave) {
    // Taken before the first click, so a change made by either click would show in the comparison
    // at the end.
    const uint64_t generation = frame.state.document.edit_generation;
    click(text::kKeepMetadata);
    EXPECT_TRUE(frame.state.keep_metadata);
    click(text::kKeepMetadata);
    EXPECT_FALSE(frame.state.keep_metadata);
    EXPECT_EQ(frame.state.document.edit_generation, generation);
}

// The right edge of the status bar's content region.
float status_bar_content_right() {
    // The status bar is a window of its own, so its text is limited by a different edge from that
    // of the side panel's labels.
    ImGuiWindow* bar = ImGui::FindWindowByName("##status_bar");
    EXPECT_NE(bar, nullptr);
    return bar ? bar->WorkRect.Max.x : 0.0f;
}

TEST_F(SidePanel, LabelsShowTheirTextUnformattedOnOneLine) {
    // a name with printf directives must show as it is
    for (const char* name : {"a.png", "100%d %s%n.png", "写真.png"}) {
        frame.state.file.file_name = name;
        frame.state.status_message = std::string("保存しました: /tmp/") + name;
        frame.run_frames(2);  // the second frame has the glyphs of the new name
        // The same string is measured as plain text. Were the label to use the name as a format,
        // "%d" would be replaced or dropped and the widths would differ.
        const ImVec2 expected_file =
            ImGui::CalcTextSize((std::string("ファイル: ") + name).c_str());
        const ImVec2 expected_status = ImGui::CalcTextSize(frame.state.status_message->c_str());
        const WidgetRect file = widget(frame, "ファイル: ");
        const WidgetRect status = widget(frame, kStatusWidgetKey);
        EXPECT_FLOAT_EQ(file.x1 - file.x0, expected_file.x) << name;
        // A height of exactly one text line rules out wrapping, which the width alone would not
        // show clearly.
        EXPECT_FLOAT_EQ(file.y1 - file.y0, ImGui::GetTextLineHeight()) << name;
        EXPECT_FLOAT_EQ(status.x1 - status.x0, expected_status.x) << name;
        EXPECT_FLOAT_EQ(status.y1 - status.y0, ImGui::GetTextLineHeight()) << name;
    }
}

// Each label has to pass three checks: it ends inside its window, it uses nearly all the room
// there, and hovering it brings up the unshortened text.
TEST_F(SidePanel, LongTextsAreShortenedToOneLineAndShownWholeInATooltip) {
    const std::string path =
        "/home/user/Pictures/2024 summer holidays/family/beach day/"
        "IMG_20240812_153012_mosaic_final.png";
    frame.state.file.file_name = "IMG_20240812_153012_mosaic_final_version_for_the_website.png";
    frame.state.status_message = "保存しました: " + path + " " + path + " " + path + " " + path;
    frame.run_frames(2);
    const float line = ImGui::GetTextLineHeight();
    struct Label {
        const char* key;
        std::string text;
        float right;
    };
    // The whole texts are copied from the state here, to be measured later against what the
    // tooltip holds.
    const Label labels[] = {
        {"ファイル: ", "ファイル: " + *frame.state.file.file_name, panel_content_right()},
        {kStatusWidgetKey, *frame.state.status_message, status_bar_content_right()}};
    for (const Label& label : labels) {
        const WidgetRect rect = widget(frame, label.key);
        EXPECT_LE(rect.x1, label.right) << label.key;
        // The lower bound catches a label shortened too much: its end must lie within two font
        // heights of the edge. With a 13 pixel font and an edge at 190, that means a right end
        // above 164 and at most 190.
        EXPECT_GT(rect.x1, label.right - ImGui::GetFontSize() * 2) << label.key << " cut short";
        EXPECT_FLOAT_EQ(rect.y1 - rect.y0, line) << label.key;

        // Hovered, the whole text stands in a tooltip.
        frame.move_mouse(rect.center_x(), rect.center_y());
        // ImGui sizes a tooltip from the content of the frame before, so its measurements are not
        // settled until a second frame with the pointer at rest.
        frame.run_frames(2);
        // This is the name ImGui itself gives its first tooltip window, so the lookup depends on
        // the library's internal naming.
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_NE(tooltip, nullptr) << label.key;
        // A tooltip window can still be found after it has closed. Active shows that it was drawn
        // in the current frame and is not left over from the label before.
        EXPECT_TRUE(tooltip->Active) << label.key;
        // wrapped 35 font heights from the tooltip's left edge, its padding included
        const float tooltip_wrap = ImGui::GetFontSize() * 35.0f - ImGui::GetStyle().WindowPadding.x;
        // Measured with the tooltip's own wrap width, so equal width and height mean that it holds
        // as much text as the full string; a shortened one would take fewer lines.
        const ImVec2 whole = ImGui::CalcTextSize(label.text.c_str(), nullptr, false, tooltip_wrap);
        EXPECT_FLOAT_EQ(tooltip->ContentSize.y, whole.y) << label.key;
        EXPECT_FLOAT_EQ(tooltip->ContentSize.x, whole.x) << label.key;
    }
}

// Every control of the side panel, where it lies.
std::vector<std::pair<std::string, WidgetRect>> panel_controls(const HeadlessFrame& frame) {
    // May be null if the panel was not drawn; the check in the loop then fails for each key
    // instead of reading through the pointer.
    ImGuiWindow* panel = ImGui::FindWindowByName("##side_panel");
    std::vector<std::pair<std::string, WidgetRect>> controls;
    // The fixed order matters: the caller compares two of these lists index by index.
    for (const char* key : {"開く",
                            "保存",
                            "Undo",
                            "Redo",
                            "筆",
                            "選択範囲",
                            "自由選択",
                            kBrushSizeSliderId,
                            kMosaicSizeSliderId,
                            kZoomSliderId,
                            "-",
                            "+",
                            text::kZoomFit,
                            "100%",
                            text::kSecureMosaic,
                            text::kDetectFaces,
                            text::kDetectText,
                            kPhraseFieldId,
                            text::kFindPhrase,
                            text::kApplySuggestions,
                            text::kClearSuggestions}) {
        const WidgetRect rect = widget(frame, key);
        EXPECT_TRUE(panel && rect.x1 <= panel->Rect().Max.x) << key;
        controls.emplace_back(key, rect);
    }
    return controls;
}

// Takes one snapshot with neither label present and compares the layout after each step with it,
// so small shifts cannot add up unnoticed from step to step.
TEST_F(SidePanel, NoControlMovesWhenAMessageOrAFileNameComesOrGoes) {
    const auto before = panel_controls(frame);
    struct Step {
        const char* what;
        std::optional<std::string> file_name, message;
    };
    // An empty optional removes the label. The last step clears both texts again, which checks the
    // way back as well as the way there.
    const Step steps[] = {
        {"a count", {}, "6 件の候補"},
        {"a file and an error", "a.png",
         "画像を開けませんでした: a very long reason that "
         "goes on and on past the width of any window"},
        {"a message across lines", "a.png", "line one\nline two\nline three"},
        {"nothing again", {}, {}},
    };
    for (const Step& step : steps) {
        frame.state.file.file_name = step.file_name;
        frame.state.status_message = step.message;
        frame.run_frames(2);
        const auto after = panel_controls(frame);
        for (size_t i = 0; i < before.size(); ++i) {
            // Compared exactly and not within a tolerance: even a shift of a fraction of a pixel
            // counts as movement.
            EXPECT_EQ(after[i].second.x0, before[i].second.x0)
                << step.what << ": " << before[i].first;
            EXPECT_EQ(after[i].second.y0, before[i].second.y0)
                << step.what << ": " << before[i].first;
            EXPECT_EQ(after[i].second.y1, before[i].second.y1)
                << step.what << ": " << before[i].first;
        }
        // The message stands in the bar below the panels, on its one line.
        if (step.message) {
            const WidgetRect status = widget(frame, kStatusWidgetKey);
            ImGuiWindow* bar = ImGui::FindWindowByName("##status_bar");
            ASSERT_NE(bar, nullptr);
            // With the three-line message these bounds fail if the label grows with its line
            // breaks, since it would then leave the bar.
            EXPECT_GE(status.y0, bar->Rect().Min.y) << step.what;
            EXPECT_LE(status.y1, bar->Rect().Max.y) << step.what;
        }
    }
}

TEST_F(SidePanel, OpenAndSaveTooltipsLeaveTheLabelsBelowThemVisible) {
    frame.state.file.file_name = "photo.png";
    frame.state.status_message = "保存しました: /tmp/photo.png";
    frame.run_frames(2);
    // The labels are measured before any tooltip is up; the same two rectangles serve for both
    // buttons.
    const WidgetRect file = widget(frame, "ファイル: ");
    const WidgetRect status = widget(frame, kStatusWidgetKey);
    for (const char* button : {"開く", "保存"}) {
        const WidgetRect rect = widget(frame, button);
        // Hovered anywhere on the button, even at its lower edge right above the labels.
        frame.move_mouse(rect.x0 + 2, rect.y1 - 1);
        frame.run_frames(2);
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_NE(tooltip, nullptr) << button;
        ASSERT_TRUE(tooltip->Active) << button;
        const ImRect shown = tooltip->Rect();
        for (const WidgetRect& label : {file, status}) {
            // Two rectangles overlap when each begins before the other ends, on both axes. The
            // comparisons are strict, so a tooltip starting at x = 50 does not cover a label
            // ending at 50.
            const bool overlaps = shown.Min.x < label.x1 && label.x0 < shown.Max.x &&
                                  shown.Min.y < label.y1 && label.y0 < shown.Max.y;
            EXPECT_FALSE(overlaps) << button << "'s tooltip covers a label";
        }
        // Stricter than not covering the labels: the tooltip must begin at or beyond the button's
        // right edge, so it does not hide the button either.
        EXPECT_GE(shown.Min.x, rect.x1) << button << "'s tooltip stands beside it";
    }
}

// The repeated click on "選択範囲" tells a radio button from a toggle, which would have switched the
// tool off again.
TEST_F(SidePanel, RadioButtonsSetTheTool) {
    struct Case {
        const char* label;
        Tool expected;
    };
    // each click stores the button's value; clicking the selected one keeps it
    const std::vector<Case> clicks = {{"選択範囲", Tool::RectSelect},
                                      {"選択範囲", Tool::RectSelect},
                                      {"自由選択", Tool::FreeSelect},
                                      {"筆", Tool::Brush},
                                      {"自由選択", Tool::FreeSelect}};
    for (const Case& c : clicks) {
        click(c.label);
        EXPECT_EQ(frame.state.tools.tool, c.expected) << c.label;
    }
}

// The zoom is compared exactly at each stop, so the buttons must land on the ladder's own values.
// Multiplying by a factor at each click would drift away from them.
TEST_F(SidePanel, ZoomButtonsStepTheLadderAndStopExactlyAtTheLimits) {
    // Without a picture the fit is real pixels, so the range is 10 % to 800 %.
    click("-", 6);
    EXPECT_EQ(frame.state.view.zoom, 0.15f);  // 67, 50, 33, 25, 20, 15
    // The first of these clicks goes from 15 to 10 %; the other four must leave the zoom where it
    // is.
    click("-", 5);
    EXPECT_EQ(frame.state.view.zoom, 0.1f);
    click("100%");
    EXPECT_EQ(frame.state.view.zoom, 1.0f);
    click("+", 4);
    EXPECT_EQ(frame.state.view.zoom, 4.0f);  // 150, 200, 300, 400
    click("+", 10);
    EXPECT_EQ(frame.state.view.zoom, 8.0f);
    // Stepping by hand ends the fitted state, and the fit button below restores it even though
    // both lead to a plain zoom value.
    EXPECT_FALSE(frame.state.view.fitted);
    click(text::kZoomFit);
    EXPECT_EQ(frame.state.view.zoom, 1.0f);
    EXPECT_TRUE(frame.state.view.fitted);
    // from a value no button makes, to the next step
    frame.state.view.zoom = 0.6180339f;
    // 0.618 lies between the steps 0.5 and 2/3, so one click must go to 2/3 and neither skip a
    // step nor add one to the odd value.
    click("+");
    EXPECT_EQ(frame.state.view.zoom, 2.0f / 3.0f);
    frame.state.view.zoom = 0.6180339f;
    click("100%");
    EXPECT_EQ(frame.state.view.zoom, 1.0f);
}

// The format depends on the zoom: 0.045 is 4.5 percent and keeps its decimal, while 0.175 is about
// 17.5 percent and shows as a whole number, 18.
TEST_F(SidePanel, TheZoomSliderShowsThePercentageOfRealPixels) {
    struct Case {
        float zoom;
        const char* shown;
    };
    const Case cases[] = {{1.0f, "100%"}, {2.0f / 3.0f, "67%"}, {8.0f, "800%"},
                          {0.1f, "10%"},  {0.045f, "4.5%"},     {0.175f, "18%"}};
    for (const Case& c : cases) {
        char text[32];
        // The format is chosen from the zoom factor but is given the percentage, so the two
        // arguments differ by a factor of 100.
        std::snprintf(text, sizeof(text), zoom_percent_format(c.zoom), double(c.zoom * 100.0f));
        EXPECT_STREQ(text, c.shown) << c.zoom;
    }
}

// The cases run in order on one frame, each typing over the value the last one left. The member
// pointer picks the setting that the slider should have changed.
TEST_F(SidePanel, TypedSliderValuesAreClampedToTheRange) {
    struct Case {
        const char* rule;
        const char* slider;
        const char* typed;
        uint32_t ToolSettings::*field;
        uint32_t expected;
    };
    // Two inputs test the number handling as well as the range. "-40" must end at 10 and not wrap
    // to a huge unsigned value, which would clamp to 100, and "99999999999" does not fit into 32
    // bits yet must end at 60.
    const std::vector<Case> cases = {
        {"above the brush range", kBrushSizeSliderId, "500", &ToolSettings::brush_size, 100},
        {"below the brush range", kBrushSizeSliderId, "3", &ToolSettings::brush_size, 10},
        {"negative", kBrushSizeSliderId, "-40", &ToolSettings::brush_size, 10},
        {"inside the brush range", kBrushSizeSliderId, "47", &ToolSettings::brush_size, 47},
        {"below the mosaic range", kMosaicSizeSliderId, "2", &ToolSettings::mosaic_size, 4},
        {"above the mosaic range", kMosaicSizeSliderId, "99999999999", &ToolSettings::mosaic_size,
         60},
        {"inside the mosaic range", kMosaicSizeSliderId, "33", &ToolSettings::mosaic_size, 33},
    };
    for (const Case& c : cases) {
        type_into(c.slider, c.typed);
        EXPECT_EQ(frame.state.tools.*c.field, c.expected) << c.rule;
    }
    // the zoom is typed in percent of real pixels
    type_into(kZoomSliderId, "7000");
    // 7000 percent would be a zoom of 70, so the upper limit applies. 800 / 100 is exact in a
    // float; the other typed values are compared with a tolerance because dividing by 100 may
    // round.
    EXPECT_EQ(frame.state.view.zoom, 8.0f);
    type_into(kZoomSliderId, "1");
    EXPECT_FLOAT_EQ(frame.state.view.zoom, 0.1f);
    type_into(kZoomSliderId, "123.45");
    EXPECT_FLOAT_EQ(frame.state.view.zoom, 1.2345f);  // continuous, not rounded to the shown digits
}

// The targets at 5000 and -5000 lie far beyond both ends of the tracks, so the value has to be
// held at the limit and not extrapolated from the pointer's distance.
TEST_F(SidePanel, DraggedSlidersStopAtTheirEnds) {
    drag_slider_to(kBrushSizeSliderId, 5000);
    EXPECT_EQ(frame.state.tools.brush_size, 100u);
    drag_slider_to(kBrushSizeSliderId, -5000);
    EXPECT_EQ(frame.state.tools.brush_size, 10u);
    drag_slider_to(kMosaicSizeSliderId, 5000);
    EXPECT_EQ(frame.state.tools.mosaic_size, 60u);
    drag_slider_to(kZoomSliderId, -5000);
    EXPECT_FLOAT_EQ(frame.state.view.zoom, 0.1f);
    drag_slider_to(kZoomSliderId, 5000);
    EXPECT_FLOAT_EQ(frame.state.view.zoom, 8.0f);
}

// A picture longer than 1920 pixels widens the size ranges (6000 pixels: brush up to 375,
// blocks up to 188); opening a smaller one narrows them again and brings the sizes down. Each
// size slider's tooltip shows its range.
TEST_F(SidePanel, SizeRangesGrowWithALargePictureAndShrinkBack) {
    // Compares the width of the tooltip with that of the expected text, since the window does not
    // keep its text to read back. Another range of the same width would pass too.
    auto tooltip_shows = [&](std::string_view slider, const char* text) {
        const WidgetRect rect = widget(frame, slider);
        frame.move_mouse(rect.center_x(), rect.center_y());
        frame.run_frames(2);
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_NE(tooltip, nullptr) << slider;
        EXPECT_TRUE(tooltip->Active) << slider;
        EXPECT_FLOAT_EQ(tooltip->ContentSize.x, ImGui::CalcTextSize(text).x) << slider;
    };
    tooltip_shows(kBrushSizeSliderId, "10〜100");
    tooltip_shows(kMosaicSizeSliderId, "4〜60");

    // Just 8 pixels high, so it is the longer side that widens the ranges.
    ASSERT_TRUE(install_picture(frame.state, make_blank_image(6000, 8)));
    // The sliders need to be drawn once with the new ranges before anything is typed into them.
    frame.run_frame();
    type_into(kBrushSizeSliderId, "500");
    EXPECT_EQ(frame.state.tools.brush_size, 375u);
    type_into(kMosaicSizeSliderId, "999");
    EXPECT_EQ(frame.state.tools.mosaic_size, 188u);
    // 150 fits the wide range but not the normal one that ends at 60, so the smaller picture below
    // has something to bring down.
    type_into(kMosaicSizeSliderId, "150");
    EXPECT_EQ(frame.state.tools.mosaic_size, 150u);
    drag_slider_to(kBrushSizeSliderId, -5000);
    EXPECT_EQ(frame.state.tools.brush_size, 10u);
    drag_slider_to(kBrushSizeSliderId, 5000);
    EXPECT_EQ(frame.state.tools.brush_size, 375u);
    tooltip_shows(kBrushSizeSliderId, "10〜375");
    tooltip_shows(kMosaicSizeSliderId, "4〜188");

    // 1920 is the longest side that still has the normal ranges, which makes this a test of the
    // boundary.
    ASSERT_TRUE(install_picture(frame.state, make_blank_image(1920, 8)));
    // Checked before another frame runs: installing the picture itself lowers the sizes, from 375
    // to 100 and from 150 to 60, without waiting for the sliders to be drawn.
    EXPECT_EQ(frame.state.tools.brush_size, 100u);
    EXPECT_EQ(frame.state.tools.mosaic_size, 60u);
    frame.run_frame();
    type_into(kBrushSizeSliderId, "500");
    EXPECT_EQ(frame.state.tools.brush_size, 100u);
    tooltip_shows(kBrushSizeSliderId, "10〜100");
}

// No answers are queued, so the open dialog counts as cancelled. That is no error, hence no status
// message, while saving with nothing open does give one.
TEST_F(SidePanel, OpenAndSaveAskTheDialogs) {
    // cancelled: nothing changes
    click("開く");
    EXPECT_EQ(frame.dialogs.open_calls, 1);
    EXPECT_FALSE(frame.state.document.source_image.has_value());
    EXPECT_FALSE(frame.state.status_message.has_value());

    // saving without a picture says so
    click("保存");
    EXPECT_EQ(frame.state.status_message, "画像が開かれていません");
}

// The click is spelled out as move, press and release, with a frame after each, so the state can
// be checked between them; the click helper would hide which frame opens the file.
TEST_F(SidePanel, AnOpenedFileShowsItsNameInTheSameFrame) {
    if (!std::filesystem::exists(kFixture)) GTEST_SKIP() << "fixture missing";
    frame.dialogs.open_answers.push_back(kFixture);
    const WidgetRect open = widget(frame, "開く");
    frame.move_mouse(open.center_x(), open.center_y());
    frame.run_frame();
    frame.set_button(0, true);
    frame.run_frame();
    EXPECT_FALSE(frame.platform.repaint_requested);  // pressing alone asks for nothing
    frame.set_button(0, false);
    frame.run_frame();  // the click lands here, and the label is laid out after it
    ASSERT_TRUE(frame.state.document.source_image.has_value());
    EXPECT_EQ(frame.state.file.file_name, "basn6a08.png");
    EXPECT_TRUE(frame.platform.widgets.find("ファイル: ").has_value());
    // An idle window would otherwise wait for input before drawing again.
    EXPECT_TRUE(frame.platform.repaint_requested);
    // The request must not renew itself, or an idle window would go on drawing without end.
    frame.run_frame();
    EXPECT_FALSE(frame.platform.repaint_requested);  // one frame is enough
}

TEST_F(SidePanel, SavingShowsTheSavedNameAndPath) {
    if (!std::filesystem::exists(kFixture)) GTEST_SKIP() << "fixture missing";
    // Both answers are queued before the clicks, because the dialogs are asked while a click is
    // being handled.
    const std::filesystem::path target = scratch_directory() / "saved_copy.png";
    frame.dialogs.open_answers.push_back(kFixture);
    frame.dialogs.save_answers.push_back(target);
    click("開く");
    click("保存");
    ASSERT_EQ(frame.dialogs.save_requests.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(target));
    // The saved name replaces that of the opened file, so the label follows the copy and no longer
    // the original.
    EXPECT_EQ(frame.state.file.file_name, "saved_copy.png");
    EXPECT_EQ(frame.state.status_message, "保存しました: " + target.string());
    // The status label is looked up after a further frame, one that starts with the message
    // already set.
    frame.run_frame();
    EXPECT_TRUE(frame.platform.widgets.find(kStatusWidgetKey).has_value());
}

TEST_F(SidePanel, UndoAndRedoMoveThroughTheHistoryAndControlsLeaveItAlone) {
    if (!std::filesystem::exists(kFixture)) GTEST_SKIP() << "fixture missing";
    frame.dialogs.open_answers.push_back(kFixture);
    click("開く");
    ASSERT_TRUE(frame.state.document.edit_layer.has_value());
    // Copied out as a plain image, so it stays as the reference for undo while the layer itself is
    // changed.
    const RgbaImage blank = frame.state.document.edit_layer->to_image();
    apply_brush_dab(frame.state.document, {16, 16}, 30, 12);
    push_history(frame.state.document);
    const RgbaImage painted = frame.state.document.edit_layer->to_image();
    // Guards the checks further down: if the dab had changed nothing, undo and redo would pass
    // without restoring anything.
    ASSERT_NE(painted, blank);
    // Opening left one entry, the untouched layer, and the push added the second; index 1 is
    // therefore the newest state and index 0 the oldest.
    ASSERT_EQ(frame.state.document.history.size(), 2u);
    ASSERT_EQ(frame.state.document.history_index, 1u);

    // tools, sizes and zoom do not touch the layers or the history
    const RgbaImage layer = frame.state.document.edit_layer->to_image();
    const uint64_t generation = frame.state.document.edit_generation;
    click("選択範囲");
    click("+");
    type_into(kBrushSizeSliderId, "55");
    type_into(kMosaicSizeSliderId, "20");
    // Compares the pixels as well as the generation, so neither a silent change to the layer nor a
    // needless new generation gets through.
    EXPECT_EQ(frame.state.document.edit_layer->to_image(), layer);
    EXPECT_EQ(frame.state.document.history.size(), 2u);
    EXPECT_EQ(frame.state.document.history_index, 1u);
    EXPECT_EQ(frame.state.document.edit_generation, generation);

    click("Undo");
    EXPECT_EQ(frame.state.document.history_index, 0u);
    EXPECT_EQ(frame.state.document.edit_layer->to_image(), blank);
    click("Undo");  // at the oldest entry: nothing happens
    EXPECT_EQ(frame.state.document.history_index, 0u);
    click("Redo");
    EXPECT_EQ(frame.state.document.history_index, 1u);
    // Redo must bring back the very pixels of the painted layer, and the extra undo at the oldest
    // entry must not have cost a step.
    EXPECT_EQ(frame.state.document.edit_layer->to_image(), painted);
}

// With an empty history there is no entry to step to, so both buttons have to leave the document
// as it started, with no edit layer and generation 0.
TEST_F(SidePanel, UndoAndRedoWithoutAPictureDoNothing) {
    click("Undo");
    click("Redo");
    EXPECT_FALSE(frame.state.document.edit_layer.has_value());
    EXPECT_TRUE(frame.state.document.history.empty());
    EXPECT_EQ(frame.state.document.edit_generation, 0u);
}

}  // namespace
}  // namespace pixveil::test
