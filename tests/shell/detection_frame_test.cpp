// Finding what to hide, through the real frame: the side panel's buttons start a search in
// the background, its suggestions show on the canvas with a × each, "すべて適用" writes them
// as one step of the history, and a stroke, an open or a picture change keeps a search's
// result from ever showing. The detectors are stood in for, so nothing waits on dlib.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editing/history.h"
#include "editing/regions.h"
#include "editing_fixtures.h"
#include "headless_frame.h"
#include "shell/file_actions.h"
#include "stand_in_detector.h"
#include "support/scratch_directory.h"
#include "ui/interface_texts.h"
#include "ui/side_panel.h"
#include "ui/suggestion_marks.h"

namespace pixveil::test {
namespace {

// The picture is larger than every box below, and its width differs from the 32-pixel-wide fixture
// file, so a width alone tells which of the two is open.
constexpr uint32_t kWidth = 400;
constexpr uint32_t kHeight = 300;
const PixelRect kFace{40, 50, 140, 170};  // 100 wide: blocks of ceil(100 / 8) = 13
// The three boxes do not overlap: the face ends at x = 140 while the other two start at 200 and
// 210, and the line ends at y = 60 above the word's 100. Each can therefore be cropped and judged
// on its own.
const PixelRect kLine{200, 30, 380, 60};
const PixelRect kWord{210, 100, 260, 120};

// Opened through the file dialog in the test of outdated results; it has to be 32 pixels wide,
// because that test takes the width as proof that the open went through.
const std::filesystem::path kFixture =
    std::filesystem::path(PIXVEIL_FIXTURES_DIR) / "pngsuite" / "basn6a08.png";

// An empty list is still a Found outcome, which the shell reports as "nothing found" and not as a
// failure. The last field stays empty here; the failing answers below fill it with the text that
// ends up in the status line.
DetectionResult found(std::vector<PixelRect> boxes) {
    return {DetectionOutcome::Found, std::move(boxes), {}};
}

// Public, so the cases' actions below can drive the frame.
class Detection : public ::testing::Test {
  public:
    void SetUp() override {
        frame.platform.detector = &detector;
        ASSERT_TRUE(install_picture(frame.state, random_picture(kWidth, kHeight, 11)));
        frame.run_frames(3);
        detector.answer(DetectionKind::Faces, found({kFace}));
        detector.answer(DetectionKind::TextLines, found({kLine}));
        detector.answer(DetectionKind::Phrase, found({kWord}));
    }

    // A fatal assertion leaves only the function it stands in, so after a missing widget the
    // calling test still goes on to its next line.
    void click(std::string_view key) { ASSERT_TRUE(frame.click_widget(key)) << key; }

    // Waits for the search in the background and runs the frame that takes its result.
    void finish_search() {
        // Waiting for the job makes the test independent of timing, but the result reaches the
        // state only in a frame. Without the frame after it, the suggestions and the status would
        // still be the old ones.
        frame.state.detection.job.wait_until_done();
        frame.run_frame();
    }

    // The screen position of pixel (x, y): the picture is shown at scale 1.
    ImVec2 on_screen(float x, float y) {
        // At scale 1 a pixel's offset in the picture equals its offset on the screen: with the
        // canvas at (10, 20), pixel (300, 200) lies at (310, 220). A function that returns a value
        // cannot use ASSERT, so a missing canvas is recorded as a failure and (0, 0) is returned
        // instead of reading an empty optional.
        const std::optional<WidgetRect> canvas = frame.platform.widgets.find("##canvas");
        EXPECT_TRUE(canvas.has_value());
        return canvas ? ImVec2(canvas->x0 + x, canvas->y0 + y) : ImVec2(0, 0);
    }

    // Both accessors return references into the live state, so a value that must outlast the next
    // action has to be copied.
    const std::vector<Suggestion>& suggestions() const { return frame.state.detection.suggestions; }
    const std::optional<std::string>& status() const { return frame.state.status_message; }

    // Vertices drawn in the suggestions' colour in the last frame.
    int suggestion_coloured_vertices() const {
        // Compares the whole packed colour, alpha included, so the same hue at another opacity
        // does not count. The total depends on how ImGui builds its shapes, so it is only fit for
        // a comparison with zero. The draw data belongs to the last frame and is replaced by the
        // next.
        int n = 0;
        const ImDrawData* data = frame.draw_data();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (v.col == kSuggestionColour) ++n;
        return n;
    }

    // Declared first, so the frame (whose state may still run a search) goes before it.
    StandInDetector detector;
    HeadlessFrame frame;
};

// Runs every kind of search through its button and compares the suggestions, the status line and
// the drawn marks with the row. The rows share one frame and one detector, whose list of calls
// grows through the whole test.
TEST_F(Detection, EachSearchShowsItsFindingsOrSaysWhyThereAreNone) {
    struct Case {
        const char* rule;
        const char* button;
        DetectionKind kind;
        DetectionResult answer;
        std::vector<Suggestion> expected;
        std::string status;
    };
    // The order of the first four rows matters: the checks after the loop look up the calls of the
    // third and fourth by their index.
    const std::vector<Case> cases = {
        {"faces become face suggestions",
         text::kDetectFaces,
         DetectionKind::Faces,
         found({kFace, kWord}),
         {{kFace, SuggestionKind::Face}, {kWord, SuggestionKind::Face}},
         std::string("2") + text::kSuggestionCountSuffix},
        {"lines become text suggestions",
         text::kDetectText,
         DetectionKind::TextLines,
         found({kLine}),
         {{kLine, SuggestionKind::TextLine}},
         std::string("1") + text::kSuggestionCountSuffix},
        {"the phrase's places become phrase suggestions",
         text::kFindPhrase,
         DetectionKind::Phrase,
         found({kWord}),
         {{kWord, SuggestionKind::Phrase}},
         std::string("1") + text::kSuggestionCountSuffix},
        {"personal details become personal suggestions, with the typed phrase",
         text::kDetectPersonal,
         DetectionKind::PersonalDetails,
         found({kWord}),
         {{kWord, SuggestionKind::PersonalDetail}},
         std::string("1") + text::kSuggestionCountSuffix},
        {"no personal detail found",
         text::kDetectPersonal,
         DetectionKind::PersonalDetails,
         found({}),
         {},
         text::kNoPersonalDetailsFound},
        {"no face found",
         text::kDetectFaces,
         DetectionKind::Faces,
         found({}),
         {},
         text::kNoFacesFound},
        {"no text found",
         text::kDetectText,
         DetectionKind::TextLines,
         found({}),
         {},
         text::kNoTextFound},
        {"the phrase is not there",
         text::kFindPhrase,
         DetectionKind::Phrase,
         found({}),
         {},
         std::string(text::kPhraseNotFoundPrefix) + "alice@example.org"},
        {"no language data for the OCR",
         text::kDetectText,
         DetectionKind::TextLines,
         {DetectionOutcome::NoLanguageData, {}, "jpn"},
         {},
         std::string(text::kNoLanguageDataPrefix) + "jpn"},
        {"out of memory",
         text::kDetectFaces,
         DetectionKind::Faces,
         {DetectionOutcome::OutOfMemory, {}, {}},
         {},
         text::kDetectionOutOfMemory},
        {"the library failed",
         text::kDetectFaces,
         DetectionKind::Faces,
         {DetectionOutcome::Failed, {}, "bad thing"},
         {},
         std::string(text::kDetectionFailedPrefix) + "bad thing"},
    };
    // Set once for all rows: the phrase search needs a phrase that is not blank, and the "not
    // there" row expects this text at the end of its status.
    frame.state.detection.phrase = "alice@example.org";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // A failed search keeps the suggestions that were there, so without this a row that
        // expects none could depend on the rows before it.
        frame.state.detection.suggestions.clear();
        const uint64_t generation = frame.state.document.edit_generation;
        // Taken before the click, so the check for one more call shows that the click started
        // exactly one search.
        const size_t calls = detector.calls().size();
        detector.answer(c.kind, c.answer);
        click(c.button);
        finish_search();
        ASSERT_EQ(detector.calls().size(), calls + 1);
        EXPECT_EQ(detector.calls().back().kind, c.kind);
        EXPECT_EQ(detector.calls().back().picture_width, kWidth);  // the document's picture
        EXPECT_EQ(suggestions(), c.expected);
        EXPECT_EQ(status(), c.status);
        // a search, found or failed, changes no pixel
        EXPECT_EQ(frame.state.document.edit_generation, generation);
        // The single entry is the one the installed picture brought; a search must not add an undo
        // step.
        EXPECT_EQ(frame.state.document.history.size(), 1u);
        // The frame in finish_search takes the result; one more makes sure that the draw data
        // shows it. The comparison works both ways: marks must appear when suggestions are
        // expected and must be absent when none are.
        frame.run_frame();
        EXPECT_EQ(suggestion_coloured_vertices() > 0, !c.expected.empty());
    }
    // Calls 0 and 1 were the faces and the lines, 2 the phrase and 3 the personal details. The
    // last two must both carry the typed phrase.
    EXPECT_EQ(detector.calls()[2].phrase, "alice@example.org");
    EXPECT_EQ(detector.calls()[3].phrase, "alice@example.org");
}

TEST_F(Detection, ANewSearchReplacesTheSuggestionsAndAFailureKeepsThem) {
    click(text::kDetectFaces);
    finish_search();
    // the phrase's three places replace the face: the status counts what is shown
    detector.answer(DetectionKind::Phrase, found({kWord, kLine, kWord}));
    // The phrase is typed into the state before the click, because a blank one would be refused
    // without a search.
    frame.state.detection.phrase = "tanaka";
    click(text::kFindPhrase);
    finish_search();
    // The detector answers with word, line, word. The repeated box is kept once, at its first
    // position, so three findings give two suggestions and the status says 2.
    const std::vector<Suggestion> places = {{kWord, SuggestionKind::Phrase},
                                            {kLine, SuggestionKind::Phrase}};
    EXPECT_EQ(suggestions(), places);
    EXPECT_EQ(status(), std::string("2") + text::kSuggestionCountSuffix);

    // A failure says nothing about the picture, so the two places stay and only the status
    // changes. The search further down that succeeds with nothing found empties the list instead.
    detector.answer(DetectionKind::TextLines, {DetectionOutcome::NoLanguageData, {}, "eng"});
    click(text::kDetectText);
    finish_search();
    EXPECT_EQ(suggestions(), places);
    EXPECT_EQ(status(), std::string(text::kNoLanguageDataPrefix) + "eng");

    // a search that finds nothing leaves nothing from before to be applied
    detector.answer(DetectionKind::Phrase, found({}));
    click(text::kFindPhrase);
    finish_search();
    EXPECT_TRUE(suggestions().empty());
    EXPECT_EQ(status(), std::string(text::kPhraseNotFoundPrefix) + "tanaka");
}

TEST_F(Detection, NothingIsSearchedWithoutAPictureOrAPhrase) {
    struct Case {
        const char* rule;
        const char* button;
        std::string phrase;
        const char* status;
    };
    // Spaces and tabs alone count as no phrase, just like an empty text.
    const std::vector<Case> cases = {
        {"an empty phrase", text::kFindPhrase, "", text::kNoPhraseTyped},
        {"a phrase of spaces", text::kFindPhrase, "  \t", text::kNoPhraseTyped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        frame.state.detection.phrase = c.phrase;
        click(c.button);
        // Checked straight after the click without waiting for a job: the refusal comes before any
        // work is started.
        EXPECT_FALSE(frame.state.detection.job.running());
        EXPECT_EQ(status(), c.status);
    }
    // A second frame without a picture, joined to the same detector, so the final check that no
    // call was made covers the refusals of both frames.
    HeadlessFrame empty;
    empty.platform.detector = &detector;
    empty.run_frames(2);
    for (const char* button : {text::kDetectFaces, text::kDetectText}) {
        ASSERT_TRUE(empty.click_widget(button));
        EXPECT_EQ(empty.state.status_message, text::kNoPicture) << button;
    }
    EXPECT_TRUE(detector.calls().empty());
}

TEST_F(Detection, TheWindowKeepsDrawingWhileASearchRunsAndItsCancelButtonStopsIt) {
    // Holds the detector inside its search, so that the search is certain to be unfinished while
    // the frames below run.
    detector.hold();
    click(text::kDetectFaces);
    // The search starts on another thread; waiting for its call makes sure the detector is really
    // at work before the frames are counted.
    detector.wait_for_calls(1);
    frame.run_frames(5);  // frames go on while the detector works
    EXPECT_EQ(status(), text::kDetecting);
    EXPECT_TRUE(frame.platform.widgets.find(text::kCancelDetection).has_value());
    click(text::kCancelDetection);
    // The status changes with the click itself, while the detector is still held; the button is
    // gone one frame later.
    EXPECT_EQ(status(), text::kDetectionCancelled);
    frame.run_frame();
    EXPECT_FALSE(frame.platform.widgets.find(text::kCancelDetection).has_value());
    detector.release();
    // The search is given time to end completely before the last frames run, so a late result has
    // had its chance to show. The frames must neither take it nor overwrite the cancelled status.
    frame.state.detection.job.wait_until_done();
    frame.run_frames(2);
    EXPECT_TRUE(suggestions().empty());
    EXPECT_EQ(detector.cancelled_searches(), 1);
    EXPECT_EQ(status(), text::kDetectionCancelled);
}

TEST_F(Detection, AStrokeAnOpenOrASaveDuringASearchCancelsIt) {
    const std::string saved = (scratch_directory() / "detect.png").string();
    struct Case {
        const char* rule;
        std::function<void(Detection&)> act;
    };
    const std::vector<Case> cases = {
        {"a brush stroke",
         [](Detection& t) { t.frame.drag(t.on_screen(300, 200), t.on_screen(320, 220)); }},
        {"a rectangle drag",
         [](Detection& t) {
             // The tool is set back to the brush afterwards, because the rows share one state.
             t.frame.state.tools.tool = Tool::RectSelect;
             t.frame.drag(t.on_screen(300, 200), t.on_screen(320, 220));
             t.frame.state.tools.tool = Tool::Brush;
         }},
        {"a save",
         [&saved](Detection& t) {
             // The dialog's answer is queued before the click, since the click is what asks for
             // it.
             t.frame.dialogs.save_answers.push_back(saved);
             t.click(text::kSave);
         }},
        {"an open, even one whose dialog is cancelled",
         [](Detection& t) {
             // No answer stands for a dialog that was closed without a choice. The picture stays
             // the same, yet the search is cancelled all the same.
             t.frame.dialogs.open_answers.push_back(std::nullopt);
             t.click(text::kOpen);
         }},
    };
    int cancelled = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        frame.state.detection.suggestions.clear();
        detector.hold(StandInDetector::OnCancel::Stop);
        click(text::kDetectFaces);
        c.act(*this);
        // The job must count as stopped right after the action, before the detector is released.
        EXPECT_FALSE(frame.state.detection.job.running());
        detector.release();
        frame.state.detection.job.wait_until_done();
        frame.run_frames(3);
        EXPECT_TRUE(suggestions().empty());
        // The detector's count runs on across the rows, so it must be 1, 2, 3 and 4 in turn: one
        // cancelled search for each action.
        EXPECT_EQ(detector.cancelled_searches(), ++cancelled);
    }
}

TEST_F(Detection, AResultForAnOlderPictureIsNeverShown) {
    struct Case {
        const char* rule;
        std::function<void(Detection&)> change_picture;
    };
    const std::vector<Case> cases = {
        {"another file opened",
         [](Detection& t) {
             t.frame.dialogs.open_answers.push_back(kFixture);
             t.click(text::kOpen);
             ASSERT_EQ(t.frame.state.document.source_image->width, 32u);
         }},
        {"the document's picture replaced underneath the search",
         [](Detection& t) {
             // Replaces the picture in the document directly, not through the open button. The
             // rows share one frame, so this search began on the 32-pixel-wide fixture that the
             // row before opened.
             ASSERT_TRUE(open_picture(t.frame.state.document, random_picture(kWidth, kHeight, 5)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // the detector finishes its search whatever the cancel flag says
        detector.hold(StandInDetector::OnCancel::CarryOn);
        click(text::kDetectFaces);
        detector.wait_for_calls(detector.calls().size());
        c.change_picture(*this);
        // Released only after the picture has changed, so the search ends with a result that
        // belongs to the picture before.
        detector.release();
        frame.state.detection.job.wait_until_done();
        frame.run_frames(3);
        EXPECT_TRUE(suggestions().empty());
        // The detector's answer holds one face, so this is the message that would appear if the
        // outdated result were taken. The status is not compared with a fixed text, as the two
        // rows may leave different ones.
        EXPECT_NE(status(), std::string("1") + text::kSuggestionCountSuffix);
    }
}

TEST_F(Detection, TheCrossDropsOneSuggestionAndStartsNoStroke) {
    // Starts 4 pixels below the picture's upper edge, which leaves no room for a × above it.
    const PixelRect top{200, 4, 380, 40};
    detector.answer(DetectionKind::Faces, found({kFace, top}));
    click(text::kDetectFaces);
    finish_search();
    frame.run_frame();
    const uint64_t generation = frame.state.document.edit_generation;
    const std::optional<WidgetRect> cross = frame.platform.widgets.find(drop_button_key(0));
    ASSERT_TRUE(cross.has_value());
    // the × lies over the picture, where a press would start a stroke, just above the face's
    // top right corner: it hides nothing the box covers
    const ImVec2 corner = on_screen(float(kFace.x1), float(kFace.y0));
    // In canvas coordinates the face's corner is (140, 50): the × must end at or left of x = 140,
    // and its lower edge must lie above or on y = 50 but below y = 46.
    EXPECT_LE(cross->x1, corner.x);
    EXPECT_LE(cross->y1, corner.y);
    EXPECT_GT(cross->y1, corner.y - 4);
    // a box at the top of the picture has its × below its bottom right corner
    const std::optional<WidgetRect> top_cross = frame.platform.widgets.find(drop_button_key(1));
    ASSERT_TRUE(top_cross.has_value());
    EXPECT_GE(top_cross->y0, on_screen(float(top.x1), float(top.y1)).y);
    // Buttons are keyed by position in the list. Dropping number 0 removes the face and leaves the
    // other box as the only suggestion.
    frame.click(cross->center_x(), cross->center_y());
    frame.run_frame();
    EXPECT_EQ(suggestions(), (std::vector<Suggestion>{{top, SuggestionKind::Face}}));
    EXPECT_EQ(frame.state.document.edit_generation, generation);
    EXPECT_EQ(frame.state.document.history.size(), 1u);
    EXPECT_FALSE(frame.state.gesture.stroke_active);
    // beside the ×, the same press is a stroke
    frame.click(cross->x0 - 20, cross->center_y());
    EXPECT_GT(frame.state.document.edit_generation, generation);
}

TEST_F(Detection, ApplyingWritesTheRectangleToolsPixelsAsOneUndoStep) {
    struct Case {
        const char* rule;
        bool protection_chosen;
    };
    for (const Case& c : {Case{"faces as the user chose: plain", false},
                          Case{"faces as the user chose: protected", true}}) {
        SCOPED_TRACE(c.rule);
        // Each row starts from a fresh picture, because the row before leaves its mosaic in the
        // layer and a second entry in the history.
        ASSERT_TRUE(install_picture(frame.state, random_picture(kWidth, kHeight, 11)));
        frame.state.tools.mosaic_size = 4;
        frame.state.tools.secure_mosaic = c.protection_chosen;
        frame.run_frame();
        click(text::kDetectFaces);
        finish_search();
        // a face and a line in one set, as the batch tool's searches give them
        frame.state.detection.suggestions.push_back({kLine, SuggestionKind::TextLine});
        click(text::kApplySuggestions);
        EXPECT_TRUE(suggestions().empty());
        EXPECT_EQ(status(), std::string("2") + text::kAppliedSuggestionsSuffix);

        // the rectangle tool's own mosaic of each box, without protection
        Document plain = opened_document(random_picture(kWidth, kHeight, 11));
        // The face gets blocks of 13, from ceil(100 / 8), although the tool is set to 4; the line
        // is drawn with 4. With a block size of 4 for the face, the plain row's comparison would
        // fail.
        mosaic_rectangle(plain, {kFace.x0, kFace.y0}, {kFace.x1, kFace.y1}, 13);
        mosaic_rectangle(plain, {kLine.x0, kLine.y0}, {kLine.x1, kLine.y1}, 4);
        const RgbaImage layer = frame.state.document.edit_layer->to_image();
        const RgbaImage expected = plain.edit_layer->to_image();
        // exactly the two boxes are written, opaque
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                ASSERT_EQ(layer.pixels[layer.offset(x, y) + 3],
                          expected.pixels[expected.offset(x, y) + 3])
                    << x << ", " << y;
        // The comparison above looks only at opacity; these two look at the colours inside each
        // box. The face must match the plain mosaic exactly when protection is off.
        const bool face_plain = crop(layer, kFace).pixels == crop(expected, kFace).pixels;
        const bool line_plain = crop(layer, kLine).pixels == crop(expected, kLine).pixels;
        EXPECT_EQ(face_plain, !c.protection_chosen);
        EXPECT_FALSE(line_plain);  // text is protected against guessing whatever the check box

        // one history step: one undo removes both, one redo gives back the same bytes
        const std::vector<uint8_t> applied = layer.pixels;
        // Two entries: the installed picture and the whole set. An entry for each box would make
        // three, and one undo would leave a box behind.
        EXPECT_EQ(frame.state.document.history.size(), 2u);
        ASSERT_TRUE(frame.click_widget(text::kUndo));
        EXPECT_EQ(frame.state.document.edit_layer->to_image().pixels,
                  make_blank_image(kWidth, kHeight).pixels);
        ASSERT_TRUE(frame.click_widget(text::kRedo));
        // Holds for the protected row too: redo must bring back the very bytes that were applied.
        EXPECT_EQ(frame.state.document.edit_layer->to_image().pixels, applied);
    }
}

TEST_F(Detection, ApplyAndClearWithoutSuggestionsSaySoAndChangeNothing) {
    click(text::kApplySuggestions);
    EXPECT_EQ(status(), text::kNoSuggestions);
    EXPECT_EQ(frame.state.document.history.size(), 1u);
    click(text::kDetectText);
    finish_search();
    // Clearing only forgets the suggestions; unlike applying, it leaves the history at one entry.
    click(text::kClearSuggestions);
    EXPECT_TRUE(suggestions().empty());
    EXPECT_EQ(status(), text::kSuggestionsCleared);
    EXPECT_EQ(frame.state.document.history.size(), 1u);
}

class DetectionKeys : public Detection {
  protected:
    void SetUp() override {
        // The text field reads Enter through the key map, as the GLFW backend sets it up.
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        Detection::SetUp();
    }

    // ImGui sees a press as a change from up to down between two frames. The modifiers therefore
    // get a frame first, the key is down for one frame, and a last frame sees everything released.
    // Without that last frame, pressing the same key again would not count as a new press.
    void press(int key, bool ctrl, bool shift = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        frame.run_frame();
        io.KeysDown[key] = true;
        frame.run_frame();
        io.KeysDown[key] = false;
        io.KeyCtrl = io.KeyShift = false;
        frame.run_frame();
    }
};

TEST_F(DetectionKeys, EveryActionIsReachableFromTheKeyboard) {
    press(GLFW_KEY_F, true, true);
    finish_search();
    EXPECT_EQ(detector.calls().back().kind, DetectionKind::Faces);
    press(GLFW_KEY_T, true, true);
    finish_search();
    EXPECT_EQ(detector.calls().back().kind, DetectionKind::TextLines);
    EXPECT_EQ(suggestions(), (std::vector<Suggestion>{{kLine, SuggestionKind::TextLine}}));
    press(GLFW_KEY_P, true, true);
    finish_search();
    EXPECT_EQ(detector.calls().back().kind, DetectionKind::PersonalDetails);
    press(GLFW_KEY_T, true, true);
    finish_search();

    // Ctrl+F puts the keyboard into "隠す語句"; Enter there searches the typed text
    press(GLFW_KEY_F, true);
    // A focus request in ImGui may take effect only in the next frame, and characters are read by
    // the field that is active, so the text is sent after this extra frame.
    frame.run_frame();
    ImGui::GetIO().AddInputCharactersUTF8("名前");
    frame.run_frame();
    press(GLFW_KEY_ENTER, false);
    finish_search();
    EXPECT_EQ(frame.state.detection.phrase, "名前");
    EXPECT_EQ(detector.calls().back().kind, DetectionKind::Phrase);
    EXPECT_EQ(detector.calls().back().phrase, "名前");
    frame.click(5, 990);  // leave the field (a spot of the panel with nothing on it)

    // Ctrl+Enter applies the phrase's suggestion. The second history entry tells this apart from
    // clearing, which would also empty the list but add no step.
    press(GLFW_KEY_ENTER, true);
    EXPECT_TRUE(suggestions().empty());
    EXPECT_EQ(frame.state.document.history.size(), 2u);

    // Esc cancels a running search
    detector.hold();
    press(GLFW_KEY_F, true, true);
    // Makes sure a search is really under way, so the checks after Esc show a cancellation and not
    // a search that never began.
    EXPECT_TRUE(frame.state.detection.job.running());
    press(GLFW_KEY_ESCAPE, false);
    EXPECT_FALSE(frame.state.detection.job.running());
    EXPECT_EQ(status(), text::kDetectionCancelled);
    // Lets the held detector go before the fixture is torn down, since the search may still be
    // inside it when the frame is destroyed.
    detector.release();
}

}  // namespace
}  // namespace pixveil::test
