// Asking before unsaved edits are thrown away, and the frames in which work runs: the real
// frame code, headless.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editing/history.h"
#include "editing/regions.h"
#include "headless_frame.h"
#include "shell/file_actions.h"
#include "shell/unsaved_changes_prompt.h"
#include "stand_in_clipboard.h"
#include "support/scratch_directory.h"
#include "ui/side_panel.h"

namespace pixveil::test {
namespace {

// The picture each test starts from. Its file name and its width, which must differ from 7, are
// how the tests recognise that it is still the open one.
const std::filesystem::path kFixture =
    std::filesystem::path(PIXVEIL_FIXTURES_DIR) / "pngsuite" / "basn6a08.png";

// The loops in the tests list these values one by one, so a new value has to be added to those
// lists as well as to the switches in name(), act() and carried_out().
enum class Action { OpenButton, Paste, Drop, Close };
// SaveSucceeds and SaveFails press the same button and differ only in the path the caller hands to
// answer(); SaveDialogCancelled presses it too, but its scripted dialog returns no path.
enum class Answer { Discard, Cancel, SaveSucceeds, SaveFails, SaveDialogCancelled };

const char* name(Action action) {
    switch (action) {
        case Action::OpenButton:
            return "the open button";
        case Action::Paste:
            return "Ctrl+V";
        case Action::Drop:
            return "a dropped file";
        case Action::Close:
            return "closing the window";
    }
    return "";
}

// Each test begins with kFixture open and unedited. The helpers split a scenario into steps:
// edit() makes work that could be lost, act() asks for something that would lose it, answer()
// responds to the question, and carried_out() tells from the state whether the action went ahead.
class UnsavedChanges : public ::testing::Test {
  protected:
    void SetUp() override {
        tmp_ = scratch_directory();
        second_ = tmp_ / "second.png";
        // A copy of the same picture, so its pixels equal the first one's and only the file name
        // can show which of the two is open.
        std::filesystem::copy_file(kFixture, second_);
        frame.platform.clipboard = &clipboard;
        // Width 7 is the mark by which carried_out() recognises a paste.
        clipboard.hold_png_of(make_blank_image(7, 5));
        frame.run_frames(2);
        frame.platform.dropped_file = kFixture;
        frame.run_frame();
        ASSERT_TRUE(frame.state.document.has_picture());
    }

    // Both steps are needed: the dab changes the layer, and push_history records it as a second
    // entry after the one for the opened picture. The tests count on that size of 2.
    void edit() {
        apply_brush_dab(frame.state.document, {16, 16}, 30, 12);
        push_history(frame.state.document);
    }

    // Requests the action through the same inputs a user has, and does not answer a question that
    // may follow. The ASSERT leaves only this helper when it fails, so callers still check the
    // state themselves.
    void act(Action action) {
        switch (action) {
            case Action::OpenButton:
                // The dialog's answer is queued before the click, because the dialog may be asked
                // during the frames that the click runs.
                frame.dialogs.open_answers.push_back(second_);
                ASSERT_TRUE(frame.click_widget("開く"));
                break;
            case Action::Paste:
                frame.press_ctrl(GLFW_KEY_V);
                break;
            case Action::Drop:
                frame.platform.dropped_file = second_;
                frame.run_frame();
                break;
            case Action::Close:
                // This is only the request. Whether the window may go is the program's decision,
                // which carried_out() reads from close_window.
                frame.platform.close_requested = true;
                frame.run_frame();
                break;
        }
    }

    // Whether the action replaced the picture (or closed the window).
    bool carried_out(Action action) const {
        switch (action) {
            case Action::OpenButton:
            case Action::Drop:
                return frame.state.file.file_name == "second.png";
            case Action::Paste:
                return frame.state.document.source_image->width == 7;
            case Action::Close:
                return frame.platform.close_window;
        }
        return false;
    }

    // Clicks the button for the answer, after queueing what the save dialog will return. Discard
    // and Cancel queue nothing, and save_to is used only by SaveSucceeds and SaveFails.
    void answer(Answer answer, const std::filesystem::path& save_to) {
        frame.run_frames(2);  // the modal is sized, then placed in the middle
        const char* key = kPromptDiscardKey;
        if (answer == Answer::Cancel) key = kPromptCancelKey;
        if (answer == Answer::SaveSucceeds || answer == Answer::SaveFails) {
            frame.dialogs.save_answers.push_back(save_to);
            key = kPromptSaveKey;
        }
        if (answer == Answer::SaveDialogCancelled) {
            // An empty optional plays the user closing the save dialog without choosing a file.
            frame.dialogs.save_answers.push_back(std::nullopt);
            key = kPromptSaveKey;
        }
        ASSERT_TRUE(frame.click_widget(key));
    }

    // Declared before frame and so destroyed after it: frame.platform keeps a pointer to this
    // object.
    StandInClipboard clipboard;
    HeadlessFrame frame;
    std::filesystem::path tmp_;
    std::filesystem::path second_;
};

// The actions follow each other in one window without a reset between them, each starting from
// what the last one left, with Close at the end.
TEST_F(UnsavedChanges, WithoutEditsEveryActionIsCarriedOutAtOnce) {
    for (const Action action : {Action::OpenButton, Action::Paste, Action::Drop, Action::Close}) {
        act(action);
        EXPECT_FALSE(frame.state.unsaved_prompt.asking.has_value()) << name(action);
        EXPECT_TRUE(carried_out(action)) << name(action);
    }
}

// Runs all 20 pairs of 4 actions and 5 answers in one window, so each round first has to undo what
// the round before left behind.
TEST_F(UnsavedChanges, EveryAnswerToEveryActionKeepsTheEditsOrSavesThemFirst) {
    struct Case {
        Answer answer;
        bool carried_out;  // the action goes ahead
        const char* rule;
    };
    const Case cases[] = {
        {Answer::Discard, true, "保存しない: the edits are given up"},
        {Answer::Cancel, false, "キャンセル: nothing happens"},
        {Answer::SaveSucceeds, true, "保存: saved, then the action"},
        {Answer::SaveFails, false, "保存 that fails: the picture (the window) stays"},
        {Answer::SaveDialogCancelled, false, "保存 with the dialog cancelled: nothing happens"},
    };
    for (const Action action : {Action::OpenButton, Action::Paste, Action::Drop, Action::Close}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name(action)) + ", " + c.rule);
            // Back to the first picture, without a question, then one edit.
            frame.platform.close_window = false;
            // An answer such as Cancel leaves the edits unsaved. Without this the drop below would
            // raise the question instead of bringing back the first picture.
            mark_saved(frame.state.document, frame.state.document.edit_generation);
            frame.platform.dropped_file = kFixture;
            frame.run_frame();
            ASSERT_EQ(frame.state.file.file_name, "basn6a08.png");
            edit();
            const RgbaImage layer = frame.state.document.edit_layer->to_image();

            act(action);
            ASSERT_TRUE(frame.state.unsaved_prompt.asking.has_value());
            EXPECT_FALSE(carried_out(action));  // nothing yet
            // The dialog hands over this path like any other; the save fails later, at the
            // writing, because the folder does not exist.
            const std::filesystem::path save_to = c.answer == Answer::SaveFails
                                                      ? tmp_ / "no such folder" / "out.png"
                                                      : tmp_ / "saved.png";
            // A file from an earlier round would spoil the existence check below: the one saved
            // for the open button would still be there when Paste is answered with Discard.
            std::filesystem::remove(tmp_ / "saved.png");
            answer(c.answer, save_to);
            frame.run_frames(2);

            EXPECT_FALSE(guarded_action_pending(frame.state));
            EXPECT_EQ(carried_out(action), c.carried_out);
            EXPECT_EQ(std::filesystem::exists(tmp_ / "saved.png"),
                      c.answer == Answer::SaveSucceeds);
            // A refused action must leave the pixels as they were after the dab, and the history
            // at 2 entries: the opened picture and the dab.
            if (!c.carried_out && action != Action::Close) {
                EXPECT_EQ(frame.state.document.edit_layer->to_image(), layer);
                EXPECT_EQ(frame.state.document.history.size(), 2u);
            }
            if (c.answer == Answer::SaveFails) {
                ASSERT_TRUE(frame.state.status_message.has_value());
                EXPECT_EQ(frame.state.status_message->rfind("保存に失敗しました: ", 0), 0u);
                // still unsaved: the next try asks again
                EXPECT_TRUE(has_unsaved_edits(frame.state.document));
            }
        }
    }
}

TEST_F(UnsavedChanges, TheQuestionIsAnsweredWithTheKeyboard) {
    // The keys are pressed in order, starting with the focus on the save button. The buttons
    // follow as save, don't save, cancel, so one Tab reaches the second, two reach the third, and
    // Shift+Tab goes from the first round to the last.
    struct Case {
        const char* rule;
        std::vector<std::pair<int, bool>> keys;  // key, with Shift
        bool carried_out;
        bool save_asked;
    };
    const Case cases[] = {
        {"Enter saves", {{GLFW_KEY_ENTER, false}}, true, true},
        {"Esc cancels", {{GLFW_KEY_ESCAPE, false}}, false, false},
        {"Tab, Enter: don't save", {{GLFW_KEY_TAB, false}, {GLFW_KEY_ENTER, false}}, true, false},
        {"Tab twice, Space: cancel",
         {{GLFW_KEY_TAB, false}, {GLFW_KEY_TAB, false}, {GLFW_KEY_SPACE, false}},
         false,
         false},
        {"Shift+Tab wraps to cancel",
         {{GLFW_KEY_TAB, true}, {GLFW_KEY_KP_ENTER, false}},
         false,
         false},
        {"Right, Enter: don't save",
         {{GLFW_KEY_RIGHT, false}, {GLFW_KEY_ENTER, false}},
         true,
         false},
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const Case& c : cases) {
        frame.platform.dropped_file = kFixture;  // back to the first picture, with an edit
        // Clears any question left by the previous case, and the next line counts its edits as
        // saved, so that the drop is carried out in the coming frame without asking.
        frame.state.unsaved_prompt = {};
        frame.state.document.saved_generation = frame.state.document.edit_generation;
        frame.run_frame();
        edit();
        // Queued for the cases that must not save too: a save made by mistake then shows up in the
        // request count. The queue is emptied at the end of the case so that an unused answer does
        // not reach the next one.
        frame.dialogs.save_answers.push_back(tmp_ / "keys.png");
        const size_t saves_before = frame.dialogs.save_requests.size();
        act(Action::Drop);
        ASSERT_TRUE(frame.state.unsaved_prompt.asking.has_value()) << c.rule;
        frame.run_frames(2);
        // Dear ImGui sees a key press as a change from up to down between frames. Each key
        // therefore gets a frame held and a frame released; without the second, two Tabs in a row
        // would count as one long press.
        for (const auto& [key, shift] : c.keys) {
            io.KeyShift = shift;
            io.KeysDown[key] = true;
            frame.run_frame();
            io.KeysDown[key] = false;
            io.KeyShift = false;
            frame.run_frame();
        }
        frame.run_frames(2);
        EXPECT_FALSE(frame.state.unsaved_prompt.asking.has_value()) << c.rule << ": still asking";
        EXPECT_EQ(carried_out(Action::Drop), c.carried_out) << c.rule;
        EXPECT_EQ(frame.dialogs.save_requests.size() > saves_before, c.save_asked) << c.rule;
        frame.dialogs.save_answers.clear();
    }
}

TEST_F(UnsavedChanges, TheFocusedButtonIsOutlined) {
    edit();
    act(Action::Drop);
    frame.run_frames(2);
    // Looks in the last drawn frame for a vertex of the highlight colour just outside the button's
    // top left corner, less than 4 pixels away on both axes. For a corner at (100, 50), a vertex
    // at (98, 48) counts and one at (100, 50) does not.
    const auto outline_around = [&](const char* key) {
        const std::optional<WidgetRect> button = frame.platform.widgets.find(key);
        EXPECT_TRUE(button.has_value()) << key;
        // The lambda returns a value, so ASSERT_TRUE cannot be used in it; this return keeps the
        // empty optional from being read below.
        if (!button) return false;
        const ImU32 colour = ImGui::GetColorU32(ImGuiCol_NavHighlight);
        ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                if (v.col == colour && v.pos.x < button->x0 && v.pos.y < button->y0 &&
                    v.pos.x > button->x0 - 4 && v.pos.y > button->y0 - 4) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(outline_around(kPromptSaveKey));
    EXPECT_FALSE(outline_around(kPromptDiscardKey));
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[GLFW_KEY_TAB] = true;
    frame.run_frame();
    io.KeysDown[GLFW_KEY_TAB] = false;
    frame.run_frame();
    EXPECT_FALSE(outline_around(kPromptSaveKey));
    EXPECT_TRUE(outline_around(kPromptDiscardKey));
}

TEST_F(UnsavedChanges, ASaveMadeBeforeTheActionMeansNoQuestion) {
    edit();
    frame.dialogs.save_answers.push_back(tmp_ / "before.png");
    // The save has to be finished when the click returns, since the next line already expects no
    // unsaved edits.
    ASSERT_TRUE(frame.click_widget("保存"));
    EXPECT_FALSE(has_unsaved_edits(frame.state.document));
    act(Action::Close);
    EXPECT_FALSE(frame.state.unsaved_prompt.asking.has_value());
    EXPECT_TRUE(frame.platform.close_window);
}

// While work runs the frames go on; they show the work, and nothing acts on the picture. A
// drop and a close wait for the work's end, and its outcome comes in the frame after it.
TEST_F(UnsavedChanges, WhileWorkRunsTheWindowDrawsAndNothingActsOnThePicture) {
    frame.finish_work = false;
    // The work below blocks until the test releases it. Run inline, it would block inside start()
    // and the test would never reach the release.
    frame.state.tasks.run_on_worker_thread(nullptr);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Turns true when the function returned by the work is called, not when the work ends, which
    // lets the test tell the two moments apart.
    std::atomic<bool> applied = false;
    frame.state.tasks.start("長い作業", [&](TaskControl&) -> TaskFinish {
        released.wait();
        return [&] { applied = true; };
    });
    const Document& doc = frame.state.document;
    // Taken while the work is held; pixels and generation are both compared after the inputs, so
    // an edit that was made and then undone can still show in the generation.
    const RgbaImage layer = doc.edit_layer->to_image();
    const uint64_t generation = doc.edit_generation;

    frame.run_frame();
    EXPECT_TRUE(frame.platform.widgets.find(kWorkWidgetKey).has_value());
    EXPECT_TRUE(frame.platform.repaint_requested);  // the indicator moves
    // a stroke on the canvas, Undo, Ctrl+O, a drop and a close
    const auto canvas = frame.platform.widgets.find("##canvas");
    ASSERT_TRUE(canvas.has_value());
    frame.drag(ImVec2(canvas->center_x(), canvas->center_y()),
               ImVec2(canvas->center_x() + 20, canvas->center_y() + 10));
    ASSERT_TRUE(frame.click_widget("Undo"));
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[GLFW_KEY_O] = true;
    frame.run_frame();
    io.KeysDown[GLFW_KEY_O] = false;
    io.KeyCtrl = false;
    // Both are handed over before the same frame, so the two requests wait together and their
    // order at the end is tested as well.
    frame.platform.dropped_file = second_;
    frame.platform.close_requested = true;
    frame.run_frames(2);
    EXPECT_EQ(doc.edit_layer->to_image(), layer);
    EXPECT_EQ(doc.edit_generation, generation);
    EXPECT_EQ(frame.dialogs.open_calls, 0);
    EXPECT_EQ(frame.state.file.file_name, "basn6a08.png");
    EXPECT_FALSE(frame.platform.close_window);
    EXPECT_FALSE(applied.load());

    release.set_value();
    // Returns once the work has ended, but its outcome is not applied until a frame runs.
    frame.state.tasks.wait();
    frame.run_frame();  // applies the outcome, then what waited for it: the drop first
    EXPECT_TRUE(applied.load());
    // Opening the dropped file is work of its own, which the next frame now sees through to its
    // end. The picture has no edits, so neither the drop nor the close asks a question.
    frame.finish_work = true;
    frame.run_frame();
    EXPECT_EQ(frame.state.file.file_name, "second.png");
    EXPECT_TRUE(frame.platform.close_window);
}

// How far the bar under the work's label is filled: the span of the bar colour inside the
// widget, as a share of its width; none when the colour is not there.
std::optional<std::pair<float, float>> filled_share_of_bar(const ImDrawData& draw,
                                                           const WidgetRect& bar) {
    // The colour Dear ImGui uses for the filled part of a progress bar.
    const ImU32 fill = ImGui::GetColorU32(ImGuiCol_PlotHistogram);
    // The span starts inside out, lo at the right edge and hi at the left, so hi stays below lo
    // when no vertex matches, which is how the missing bar is detected.
    float lo = bar.x1, hi = bar.x0;
    for (int l = 0; l < draw.CmdListsCount; ++l) {
        for (const ImDrawVert& v : draw.CmdLists[l]->VtxBuffer) {
            // One pixel of slack on each side lets in vertices that lie slightly outside the
            // widget's rectangle.
            if (v.col != fill || v.pos.x < bar.x0 - 1 || v.pos.x > bar.x1 + 1 ||
                v.pos.y < bar.y0 - 1 || v.pos.y > bar.y1 + 1)
                continue;
            lo = std::min(lo, v.pos.x), hi = std::max(hi, v.pos.x);
        }
    }
    if (hi < lo) return std::nullopt;
    // For a bar from x = 100 to 300 with fill vertices from 100 to 160, the result is {0, 0.3}.
    const float width = bar.x1 - bar.x0;
    return std::pair{(lo - bar.x0) / width, (hi - bar.x0) / width};
}

// Work that reports how far it has come is shown as a bar filled from the left that far, in
// the frames while it runs; it follows each report.
TEST_F(UnsavedChanges, ReportedProgressIsShownAsAFilledBar) {
    frame.finish_work = false;
    frame.state.tasks.run_on_worker_thread(nullptr);
    // Three signals keep worker and test in step: reported says that 0.3 is in, go_on allows the
    // report of 0.8, and release lets the work end. The work thus stays unfinished while each
    // frame is examined.
    std::promise<void> reported, go_on, release;
    std::shared_future<void> may_go_on = go_on.get_future().share();
    std::shared_future<void> released = release.get_future().share();
    frame.state.tasks.start("長い作業", [&](TaskControl& control) -> TaskFinish {
        control.report_progress(0.3f);
        reported.set_value();
        may_go_on.wait();
        control.report_progress(0.8f);
        released.wait();
        return {};
    });
    // Without this wait the first frame could be drawn before the worker has reported anything.
    reported.get_future().wait();
    for (const float expected : {0.3f, 0.8f}) {
        frame.run_frame();
        const std::optional<WidgetRect> bar = frame.platform.widgets.find(kWorkWidgetKey);
        ASSERT_TRUE(bar.has_value());
        const auto filled = filled_share_of_bar(*frame.draw_data(), *bar);
        ASSERT_TRUE(filled.has_value()) << expected;
        EXPECT_NEAR(filled->first, 0.0f, 0.02f) << expected;
        EXPECT_NEAR(filled->second, expected, 0.02f) << expected;
        // Sent in the first round only, as a second set_value on the same promise would throw. The
        // loop below then spins until 0.8 replaces 0.3; in the second round it ends at once.
        if (expected == 0.3f) go_on.set_value();
        // The next report is in before the next frame looks at it.
        while (frame.state.tasks.progress() == 0.3f)
            std::this_thread::yield();
    }
    release.set_value();
    frame.state.tasks.wait();
    frame.run_frame();
    EXPECT_FALSE(frame.state.tasks.busy());
}

// The open and the save tell their task how far they are, up to 1 when their work is done
// (here the work runs inline, so it is done before the frame that applies it).
TEST_F(UnsavedChanges, OpeningAndSavingTellTheirTaskTheirProgress) {
    // Keeps the finished task from being applied early, so its progress can be read between the
    // start call and the frame that applies the outcome.
    frame.finish_work = false;
    start_open_image_file(frame.state, second_);
    EXPECT_EQ(frame.state.tasks.progress(), 1.0f);
    frame.run_frame();
    EXPECT_EQ(frame.state.file.file_name, "second.png");

    frame.dialogs.save_answers.push_back(tmp_ / "told.png");
    start_save_image(frame.state, frame.dialogs);
    // The save's work is done here, but the document takes the new file name only in the frame
    // that follows.
    EXPECT_EQ(frame.state.tasks.progress(), 1.0f);
    frame.run_frame();
    EXPECT_FALSE(frame.state.tasks.busy());
    EXPECT_EQ(frame.state.file.file_name, "told.png");
}

}  // namespace
}  // namespace pixveil::test
