// Files dropped onto the window, and pictures pasted from and copied to the clipboard.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editing/history.h"
#include "editing/layers.h"
#include "editing/regions.h"
#include "fileio/png_codec.h"
#include "headless_frame.h"
#include "shell/file_actions.h"
#include "shell/unsaved_changes_prompt.h"
#include "stand_in_clipboard.h"
#include "support/scratch_directory.h"
#include "ui/gtk_clipboard.h"
#include "ui/interface_texts.h"
#include "ui/side_panel.h"

namespace pixveil::test {
namespace {

const std::filesystem::path kFixture =
    std::filesystem::path(PIXVEIL_FIXTURES_DIR) / "pngsuite" / "basn6a08.png";

// A PNG of `image` whose header says `width` x `height` instead, with the header's check
// value made right again, so only the size itself is wrong.
std::vector<uint8_t> png_claiming_size(const RgbaImage& image, uint32_t width, uint32_t height) {
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_TRUE(encode_png(image, png, error)) << error;
    // signature (8), IHDR length (4), "IHDR" (4), width and height, ..., CRC over type + data
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    put32(16, width);
    put32(20, height);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= png[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(12 + 4 + 13, crc ^ 0xFFFFFFFFu);
    return png;
}

RgbaImage small_picture(uint32_t width, uint32_t height, uint8_t seed) {
    RgbaImage image = make_blank_image(width, height);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = uint8_t(seed + i * 7);
    return image;
}

class DropAndClipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kFixture)) GTEST_SKIP() << "fixture missing";
        frame.platform.clipboard = &clipboard;
        frame.run_frames(2);
    }

    void drop(const std::filesystem::path& path) {
        frame.platform.dropped_file = path;
        frame.run_frame();
    }

    // A picture opened from the fixture, with one brush stroke in its history.
    void open_with_an_edit() {
        drop(kFixture);
        ASSERT_TRUE(frame.state.document.source_image.has_value());
        apply_brush_dab(frame.state.document, {16, 16}, 30, 12);
        push_history(frame.state.document);
        ASSERT_EQ(frame.state.document.history.size(), 2u);
    }

    // The picture has edits: the action waits for the unsaved-edits question, answered with
    // "保存しない".
    void discard_edits_when_asked() {
        ASSERT_TRUE(frame.state.unsaved_prompt.asking.has_value());
        frame.run_frames(2);  // the modal is sized, then placed in the middle
        ASSERT_TRUE(frame.click_widget(kPromptDiscardKey));
        EXPECT_FALSE(frame.state.unsaved_prompt.asking.has_value());
    }

    // The test's own directory, made on first use.
    const std::filesystem::path& temp_dir() {
        if (!temp_dir_) temp_dir_ = scratch_directory();
        return *temp_dir_;
    }

    std::filesystem::path temp_file(const std::string& name, const std::string& content) {
        const std::filesystem::path path = temp_dir() / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    StandInClipboard clipboard;
    HeadlessFrame frame;
    std::optional<std::filesystem::path> temp_dir_;
};

TEST_F(DropAndClipboard, ADroppedFileOpensLikeOneChosenInTheDialog) {
    frame.state.view.zoom = 1.7f;
    frame.state.tools.tool = Tool::FreeSelect;
    drop(kFixture);
    EXPECT_FALSE(frame.platform.dropped_file.has_value());
    ASSERT_TRUE(frame.state.document.source_image.has_value());
    EXPECT_EQ(frame.state.file.file_name, "basn6a08.png");
    EXPECT_EQ(frame.state.document.history.size(), 1u);
    EXPECT_EQ(frame.state.view.zoom, 1.0f);
    EXPECT_EQ(frame.state.tools.tool, Tool::FreeSelect);
    EXPECT_EQ(frame.dialogs.open_calls, 0);  // no dialog
}

TEST_F(DropAndClipboard, ANameWithNewCharactersIsRedrawnWithThemInTheNextFrame) {
    const std::filesystem::path named = temp_file("写真_été.png", "");
    std::filesystem::copy_file(kFixture, named, std::filesystem::copy_options::overwrite_existing);
    drop(named);
    ASSERT_EQ(frame.state.file.file_name, "写真_été.png");
    // drawn once without the new glyphs: another frame is asked for, which rebuilds the atlas
    EXPECT_TRUE(frame.platform.repaint_requested);
    frame.run_frame();
    EXPECT_TRUE(frame.platform.fonts_changed);
    EXPECT_FALSE(frame.platform.repaint_requested);
    frame.run_frame();
    EXPECT_FALSE(frame.platform.fonts_changed);
}

TEST_F(DropAndClipboard, EveryWayOfGettingAPictureAsksForTheFrameThatShowsIt) {
    ImGuiIO& io = ImGui::GetIO();
    // Holds Ctrl+key down for one frame: the shortcut acts in that frame.
    auto ctrl_down = [&](int key) {
        io.KeyCtrl = true;
        io.KeysDown[key] = true;
        frame.run_frame();
    };
    struct Case {
        const char* way;
        std::function<void()> act;  // its last frame is the one in which the picture arrives
    };
    const std::vector<Case> cases = {
        {"the open button",
         [&] {
             frame.dialogs.open_answers.push_back(kFixture);
             ASSERT_TRUE(frame.click_widget("開く"));
         }},
        {"Ctrl+O",
         [&] {
             frame.dialogs.open_answers.push_back(kFixture);
             ctrl_down(GLFW_KEY_O);
         }},
        {"a dropped file", [&] { drop(kFixture); }},
        {"Ctrl+V",
         [&] {
             clipboard.hold_png_of(small_picture(6, 4, 9));
             ctrl_down(GLFW_KEY_V);
         }},
    };
    for (const Case& c : cases) {
        const uint64_t generation = frame.state.document.edit_generation;
        c.act();
        EXPECT_GT(frame.state.document.edit_generation, generation) << c.way;
        EXPECT_TRUE(frame.platform.repaint_requested) << c.way;
        io.KeyCtrl = false;
        io.KeysDown[GLFW_KEY_O] = io.KeysDown[GLFW_KEY_V] = false;
        frame.run_frames(2);
        EXPECT_FALSE(frame.platform.repaint_requested) << c.way << ": the window settles";
    }
}

TEST_F(DropAndClipboard, ABadDroppedFileOnlySetsTheStatusLine) {
    open_with_an_edit();
    const RgbaImage source = *frame.state.document.source_image;
    const RgbaImage layer = frame.state.document.edit_layer->to_image();
    // a missing file, a file whose content is not its extension's format, an empty file
    for (const std::filesystem::path& bad :
         {temp_dir() / "no such file.png", temp_file("not_a_picture.png", "plain text, not a PNG"),
          temp_file("empty.jpg", "")}) {
        drop(bad);
        discard_edits_when_asked();
        ASSERT_TRUE(frame.state.status_message.has_value()) << bad;
        EXPECT_EQ(frame.state.status_message->rfind("画像を開けませんでした: ", 0), 0u) << bad;
        EXPECT_EQ(*frame.state.document.source_image, source) << bad;
        EXPECT_EQ(frame.state.document.edit_layer->to_image(), layer) << bad;
        EXPECT_EQ(frame.state.document.history.size(), 2u) << bad;
        EXPECT_EQ(frame.state.file.file_name, "basn6a08.png") << bad;
    }
}

TEST_F(DropAndClipboard, OfSeveralDroppedFilesTheFirstIsOpenedAndTheOthersAreNamed) {
    const std::filesystem::path missing = temp_dir() / "gone.png";
    struct Case {
        const char* rule;
        std::filesystem::path first;
        std::vector<std::filesystem::path> others;
        std::optional<std::string> status;
    };
    const std::vector<Case> cases = {
        // one file: the line is cleared as by any open
        {"single", kFixture, {}, std::nullopt},
        // the others are named by their file names, in the order dropped
        {"others named",
         kFixture,
         {"/photos/b.jpg", "c d.png"},
         "開かなかったファイル: b.jpg, c d.png"},
        // their control characters are shown escaped
        {"names with controls",
         kFixture,
         {"/photos/\x1B]0;owned\x07.jpg", "a\nb.png"},
         "開かなかったファイル: \\x1b]0;owned\\x07.jpg, a\\x0ab.png"},
        // a failed first file keeps its error, followed by the note
        {"first fails", missing, {"/photos/b.jpg"}, std::nullopt},
    };
    for (const Case& c : cases) {
        frame.state.status_message = "an earlier message";
        frame.platform.dropped_file = c.first;
        frame.platform.dropped_files_not_opened = c.others;
        frame.run_frame();
        EXPECT_TRUE(frame.platform.dropped_files_not_opened.empty()) << c.rule;
        EXPECT_FALSE(frame.platform.dropped_file.has_value()) << c.rule;
        if (c.first == missing) {
            ASSERT_TRUE(frame.state.status_message.has_value());
            const std::string& line = *frame.state.status_message;
            EXPECT_EQ(line.rfind("画像を開けませんでした: ", 0), 0u) << line;
            const std::string note = " / 開かなかったファイル: b.jpg";
            ASSERT_GE(line.size(), note.size());
            EXPECT_EQ(line.substr(line.size() - note.size()), note) << line;
        } else {
            EXPECT_EQ(frame.state.file.file_name, "basn6a08.png") << c.rule;
            EXPECT_EQ(frame.state.status_message, c.status) << c.rule;
        }
    }
}

TEST_F(DropAndClipboard, ADropDuringAStrokeWaitsForItsEnd) {
    drop(kFixture);
    frame.move_mouse(215, 15);
    frame.run_frame();
    frame.set_button(0, true);
    frame.run_frame();
    frame.move_mouse(225, 25);
    frame.run_frame();
    ASSERT_TRUE(frame.state.gesture.stroke_active);
    const std::filesystem::path second = temp_file("second.png", "");
    std::filesystem::copy_file(kFixture, second, std::filesystem::copy_options::overwrite_existing);
    frame.platform.dropped_file = second;
    frame.run_frame();
    EXPECT_EQ(frame.state.file.file_name, "basn6a08.png");
    EXPECT_TRUE(frame.platform.dropped_file.has_value());
    frame.set_button(0, false);
    frame.run_frames(3);
    discard_edits_when_asked();  // the stroke was an edit
    EXPECT_EQ(frame.state.file.file_name, "second.png");
    EXPECT_EQ(frame.state.document.history.size(), 1u);
}

TEST_F(DropAndClipboard, PasteInstallsANewPictureWithNoFile) {
    open_with_an_edit();
    frame.state.file.metadata.png_chunks.push_back({0, 0, 0, 0, 't', 'E', 'X', 't', 1, 2, 3, 4});
    frame.state.view.zoom = 0.5f;
    frame.state.tools.tool = Tool::RectSelect;
    frame.state.tools.brush_size = 77;
    frame.state.tools.mosaic_size = 9;
    frame.state.status_message = "保存しました: /tmp/x.png";
    const uint64_t generation = frame.state.document.edit_generation;
    const RgbaImage pasted = small_picture(5, 3, 40);
    clipboard.hold_png_of(pasted);

    frame.press_ctrl(GLFW_KEY_V);
    discard_edits_when_asked();
    ASSERT_TRUE(frame.state.document.source_image.has_value());
    EXPECT_EQ(*frame.state.document.source_image, pasted);
    EXPECT_EQ(frame.state.document.edit_layer->to_image(), make_blank_image(5, 3));
    EXPECT_EQ(frame.state.document.history.size(), 1u);
    EXPECT_EQ(frame.state.document.history_index, 0u);
    EXPECT_FALSE(frame.state.file.file_name.has_value());
    EXPECT_FALSE(frame.state.file.file_path.has_value());
    EXPECT_TRUE(frame.state.file.metadata.png_chunks.empty());
    EXPECT_FALSE(frame.state.status_message.has_value());
    EXPECT_EQ(frame.state.view.zoom, 1.0f);
    EXPECT_GT(frame.state.document.edit_generation, generation);
    // the controls keep their values
    EXPECT_EQ(frame.state.tools.tool, Tool::RectSelect);
    EXPECT_EQ(frame.state.tools.brush_size, 77u);
    EXPECT_EQ(frame.state.tools.mosaic_size, 9u);
    // the canvas shows it
    ASSERT_TRUE(frame.state.display.display_texture.has_value());
    EXPECT_EQ(frame.state.display.display_texture->width(), 5u);

    // saving proposes the default name
    ASSERT_TRUE(frame.click_widget("保存"));
    ASSERT_EQ(frame.dialogs.save_requests.size(), 1u);
    EXPECT_EQ(frame.dialogs.save_requests[0].default_name, "mosaic.png");
}

TEST_F(DropAndClipboard, APasteThatCannotBeMadeOnlySetsTheStatusLine) {
    open_with_an_edit();
    const RgbaImage source = *frame.state.document.source_image;
    const std::string failed = "クリップボードから貼り付けできませんでした: ";
    struct Case {
        const char* rule;
        ClipboardImageData content;
        // the whole line, or (ending in ": ") its start, followed by the decoder's reason
        std::string expected_status;
    };
    std::vector<uint8_t> truncated;
    std::string error;
    ASSERT_TRUE(encode_png(small_picture(40, 30, 3), truncated, error)) << error;
    truncated.resize(truncated.size() / 2);
    RgbaImage short_pixels = small_picture(4, 4, 1);
    short_pixels.pixels.resize(10);
    const std::vector<Case> cases = {
        {"nothing on the clipboard", {}, "クリップボードに画像がありません"},
        {"the clipboard reports why", {{}, "", std::nullopt, "too large"}, failed + "too large"},
        {"bytes that are not a PNG",
         {std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}, "png", std::nullopt, ""},
         failed},
        {"a truncated PNG", {truncated, "png", std::nullopt, ""}, failed},
        // refused by the decoder's size limit before it allocates the pixels
        {"a PNG claiming 100000 x 100000 pixels",
         {png_claiming_size(small_picture(2, 2, 5), 100000, 100000), "png", std::nullopt, ""},
         failed},
        {"a format without a decoder",
         {std::vector<uint8_t>{1, 2, 3}, "xyz", std::nullopt, ""},
         failed},
        {"no pixels",
         {{}, "", RgbaImage{0, 0, {}}, ""},
         failed + "the picture is empty or too large"},
        {"pixels that do not match the size",
         {{}, "", short_pixels, ""},
         failed + "the picture is empty or too large"},
    };
    for (const Case& c : cases) {
        clipboard.content = c.content;
        frame.press_ctrl(GLFW_KEY_V);
        EXPECT_FALSE(frame.state.tasks.busy()) << c.rule;
        EXPECT_FALSE(frame.state.unsaved_prompt.asking.has_value()) << c.rule;  // nothing to ask
        ASSERT_TRUE(frame.state.status_message.has_value()) << c.rule;
        const std::string& line = *frame.state.status_message;
        if (c.expected_status == failed) {
            EXPECT_EQ(line.rfind(failed, 0), 0u) << c.rule << ": " << line;
            EXPECT_GT(line.size(), failed.size()) << c.rule << ": a reason follows";
        } else {
            EXPECT_EQ(line, c.expected_status) << c.rule;
        }
        EXPECT_EQ(*frame.state.document.source_image, source) << c.rule;
        EXPECT_EQ(frame.state.document.history.size(), 2u) << c.rule;
        EXPECT_EQ(frame.state.file.file_name, "basn6a08.png") << c.rule;
    }
}

// The clipboard answers from a later pumping of GTK's events: meanwhile the window draws and
// shows the paste as work under way, nothing acts on the picture, and the answer is decoded
// and then asked about like any other paste.
TEST_F(DropAndClipboard, WhileTheClipboardIsAskedTheWindowDrawsAndNothingActsOnThePicture) {
    open_with_an_edit();
    const Document& doc = frame.state.document;
    const RgbaImage layer = doc.edit_layer->to_image();
    const uint64_t generation = doc.edit_generation;
    const RgbaImage pasted = small_picture(9, 7, 21);
    clipboard.hold_png_of(pasted);
    clipboard.answer_later = true;

    frame.press_ctrl(GLFW_KEY_V);
    ASSERT_TRUE(clipboard.request_held());
    EXPECT_TRUE(frame.state.tasks.busy());
    EXPECT_EQ(frame.state.tasks.label(), text::kPasting);
    frame.run_frame();
    EXPECT_TRUE(frame.platform.widgets.find(kWorkWidgetKey).has_value());
    EXPECT_TRUE(frame.platform.repaint_requested);  // the indicator moves
    // a stroke on the canvas, Undo, another Ctrl+V and Ctrl+C, a drop
    const auto canvas = frame.platform.widgets.find("##canvas");
    ASSERT_TRUE(canvas.has_value());
    frame.drag(ImVec2(canvas->center_x(), canvas->center_y()),
               ImVec2(canvas->center_x() + 20, canvas->center_y() + 10));
    ASSERT_TRUE(frame.click_widget("Undo"));
    frame.press_ctrl(GLFW_KEY_V);
    frame.press_ctrl(GLFW_KEY_C);
    const std::filesystem::path second = temp_file("while_pasting.png", "");
    std::filesystem::copy_file(kFixture, second, std::filesystem::copy_options::overwrite_existing);
    frame.platform.dropped_file = second;
    frame.run_frames(2);
    EXPECT_EQ(clipboard.requests, 1);
    EXPECT_TRUE(clipboard.written.empty());
    EXPECT_EQ(doc.edit_layer->to_image(), layer);
    EXPECT_EQ(doc.edit_generation, generation);
    EXPECT_EQ(doc.source_image->width, 32u);
    EXPECT_FALSE(frame.state.unsaved_prompt.asking.has_value());

    // The answer comes; the frame after its decoding asks about the edits, as a paste does.
    clipboard.answer_held();
    frame.run_frame();
    EXPECT_FALSE(frame.state.tasks.busy());
    discard_edits_when_asked();
    EXPECT_EQ(*doc.source_image, pasted);
    EXPECT_EQ(doc.history.size(), 1u);
    // and the drop that waited opens after it, asking nothing: the pasted picture has no edits
    frame.run_frame();
    EXPECT_EQ(frame.state.file.file_name, "while_pasting.png");
}

TEST_F(DropAndClipboard, CopyPutsTheComposedPictureOnTheClipboard) {
    frame.press_ctrl(GLFW_KEY_C);
    EXPECT_EQ(frame.state.status_message, "画像が開かれていません");
    EXPECT_TRUE(clipboard.written.empty());

    open_with_an_edit();
    const RgbaImage layer = frame.state.document.edit_layer->to_image();
    frame.press_ctrl(GLFW_KEY_C);
    ASSERT_EQ(clipboard.written.size(), 1u);
    std::string error;
    const std::optional<RgbaImage> copied = decode_png(clipboard.written[0], error);
    ASSERT_TRUE(copied.has_value()) << error;
    EXPECT_EQ(*copied, compose_layers(*frame.state.document.source_image, &layer));
    EXPECT_NE(*copied, *frame.state.document.source_image);  // the edit is in it
    EXPECT_EQ(frame.state.document.edit_layer->to_image(), layer);
    EXPECT_EQ(frame.state.document.history.size(), 2u);
    EXPECT_EQ(frame.state.status_message, "クリップボードにコピーしました");

    clipboard.write_error = "no owner";
    frame.press_ctrl(GLFW_KEY_C);
    EXPECT_EQ(frame.state.status_message, "クリップボードにコピーできませんでした: no owner");
}

// A copy leaves the program like a saved PNG: colour hidden under full transparency, which no
// one saw and so no one could mask, is written as 0; every other pixel exactly as composed.
TEST_F(DropAndClipboard, CopyCarriesNoColourFromUnderTransparency) {
    RgbaImage picture = small_picture(8, 6, 3);
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        if ((i / 4) % 3 == 0) picture.pixels[i + 3] = 0;  // colour under alpha 0 stays in bytes
    }
    ASSERT_TRUE(install_picture(frame.state, picture));
    frame.press_ctrl(GLFW_KEY_C);
    ASSERT_EQ(clipboard.written.size(), 1u);
    std::string error;
    const std::optional<RgbaImage> copied = decode_png(clipboard.written[0], error);
    ASSERT_TRUE(copied.has_value()) << error;
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        if (picture.pixels[i + 3] == 0) {
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(copied->pixels[i + size_t(k)], 0) << "pixel " << i / 4;
        } else {
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(copied->pixels[i + size_t(k)], picture.pixels[i + size_t(k)])
                    << "pixel " << i / 4;
        }
    }
}

TEST_F(DropAndClipboard, WithoutAClipboardCtrlCAndCtrlVDoNothing) {
    frame.platform.clipboard = nullptr;
    clipboard.hold_png_of(small_picture(2, 2, 0));
    frame.press_ctrl(GLFW_KEY_V);
    frame.press_ctrl(GLFW_KEY_C);
    EXPECT_EQ(clipboard.requests, 0);
    EXPECT_FALSE(frame.state.document.source_image.has_value());
    EXPECT_FALSE(frame.state.status_message.has_value());
}

TEST(PixelRows, ConvertsRgbAndRgbaRowsAndRefusesBadLayouts) {
    // 2 x 2 RGB with 2 bytes of row padding; the last row is not padded
    const std::vector<uint8_t> rgb = {1, 2, 3, 4,  5,  6, 0xEE, 0xEE,  // row 0 + padding
                                      7, 8, 9, 10, 11, 12};
    const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* rule;
        PixelRows rows;
        std::optional<std::vector<uint8_t>> expected;
    };
    const std::vector<Case> cases = {
        {"RGB gets alpha 255",
         {2, 2, 3, 8, 8, rgb.data(), rgb.size()},
         std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
        {"RGBA is copied", {2, 1, 4, 8, 8, rgba.data(), rgba.size()}, rgba},
        {"data shorter than the rows", {2, 2, 3, 8, 8, rgb.data(), rgb.size() - 1}, std::nullopt},
        {"rows overlapping", {2, 2, 3, 8, 4, rgb.data(), rgb.size()}, std::nullopt},
        {"negative row stride", {2, 2, 3, 8, -8, rgb.data(), rgb.size()}, std::nullopt},
        {"16-bit samples", {2, 1, 4, 16, 8, rgba.data(), rgba.size()}, std::nullopt},
        {"two channels", {2, 1, 2, 8, 4, rgba.data(), rgba.size()}, std::nullopt},
        {"no pixels", {0, 1, 4, 8, 0, rgba.data(), rgba.size()}, std::nullopt},
        {"no data", {1, 1, 4, 8, 4, nullptr, 0}, std::nullopt},
        // refused before any allocation: 100000 x 100000 pixels
        {"too large", {100000, 100000, 4, 8, 400000, rgba.data(), uint64_t(1) << 40}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<RgbaImage> image = rgba_from_pixel_rows(c.rows, error);
        ASSERT_EQ(image.has_value(), c.expected.has_value()) << c.rule;
        if (image) {
            EXPECT_EQ(image->pixels, *c.expected) << c.rule;
            EXPECT_EQ(image->width, uint32_t(c.rows.width)) << c.rule;
        } else {
            EXPECT_FALSE(error.empty()) << c.rule;
        }
    }
}

}  // namespace
}  // namespace pixveil::test
