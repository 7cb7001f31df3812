// The real pixveil-batch on pictures made here: the bytes it writes are the bytes the program
// saves after the same marks, a broken file is reported while the others are written, inputs
// are never replaced without --in-place, and the result does not depend on the thread count.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "detection/face_detection.h"
#include "editing/layers.h"
#include "editing/regions.h"
#include "fileio/image_codec.h"
#include "fileio/jpeg_metadata.h"
#include "fileio/open_image.h"
#include "fileio/png_metadata.h"
#include "fileio/save_image.h"
#include "scripted_file_dialog.h"
#include "shell/app_state.h"
#include "shell/detection_actions.h"
#include "shell/file_actions.h"
#include "support/file_bytes.h"
#include "support/scratch_directory.h"
#include "ui/tools/tool_table.h"

namespace pixveil::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A picture with detail everywhere, so any mosaic shows in its bytes.
RgbaImage textured_picture(uint32_t width, uint32_t height, uint32_t seed) {
    RgbaImage image = make_blank_image(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[image.offset(x, y)];
            p[0] = uint8_t(x * 7 + seed);
            p[1] = uint8_t(y * 5 + (x ^ y));
            p[2] = uint8_t((x * y + seed * 13) >> 2);
            p[3] = uint8_t(200 + (x + y) % 56);
        }
    }
    return image;
}

Bytes encoded(const RgbaImage& image, const std::string& extension) {
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(encode_image(image, extension, bytes, error)) << error;
    return bytes;
}

// An RGB colour profile of more than 64 KiB.
Bytes profiled_icc() {
    return read_bytes(fs::path(PIXVEIL_FIXTURES_DIR) / "metadata" / "wide_rgb.icc");
}

std::string quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct BatchRun {
    int status = -1;
    std::string err;
    std::string out;
};

class BatchProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = scratch_directory();
        fs::create_directories(dir / "in");
        // A PNG with colour, resolution and text chunks to carry over, a JPEG and a WebP.
        Bytes png = encoded(textured_picture(97, 61, 1), "png");
        const std::string comment = std::string("Comment") + '\0' + "made for the batch test";
        const uint8_t phys[9] = {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1};
        png = insert_png_metadata(
            std::move(png),
            {make_png_chunk("pHYs", phys),
             make_png_chunk("tEXt",
                            {reinterpret_cast<const uint8_t*>(comment.data()), comment.size()})});
        write_bytes(dir / "in" / "meta.png", png);
        // The JPEG with a colour profile of two segments, for every output to carry.
        PictureMetadata profiled;
        profiled.icc_profile = profiled_icc();
        write_bytes(dir / "in" / "photo.jpg",
                    jpeg_with_metadata(encoded(textured_picture(80, 50, 2), "jpg"), profiled));
        write_bytes(dir / "in" / "photo.webp", encoded(textured_picture(40, 70, 3), "webp"));
    }

    BatchRun batch(const std::vector<std::string>& args) {
        std::string command = quoted(PIXVEIL_BATCH_PROGRAM);
        for (const std::string& a : args)
            command += " " + quoted(a);
        const fs::path err = dir / "stderr.txt";
        const fs::path out = dir / "stdout.txt";
        command += " >" + quoted(out.string()) + " 2>" + quoted(err.string());
        const int raw = std::system(command.c_str());
        BatchRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        const Bytes text = read_bytes(err);
        run.err.assign(text.begin(), text.end());
        const Bytes printed = read_bytes(out);
        run.out.assign(printed.begin(), printed.end());
        return run;
    }

    // What the program saves to `out` after opening `input`, marking the rectangle and the
    // outline with their tools at mosaic size `block`, doing `more` (if given), and saving.
    Bytes program_saves(const fs::path& input, const fs::path& out, uint32_t block,
                        const std::function<void(AppState&)>& more = {}) {
        AppState state;
        state.tools.mosaic_size = block;
        state.tools.secure_mosaic = false;  // as --plain
        open_image_file(state, input);
        EXPECT_TRUE(state.document.source_image.has_value()) << input;
        // The end of a stroke of each tool, as the canvas finishes them.
        StrokeMosaic mosaic;
        mosaic.block_size = block;
        ToolProgress rectangle = RectangleDrag{PixelPos{-3, 4}, PixelPos{30, 25}};
        kRectangleTool.finish(rectangle, state.document, mosaic);
        ToolProgress outline = OutlineDrawing{{{35, 2}, {70, 20}, {50, 48}, {33, 30}}};
        kOutlineTool.finish(outline, state.document, mosaic);
        if (more) more(state);
        ScriptedFileDialog dialogs;
        dialogs.save_answers.push_back(out);
        save_image(state, dialogs);
        const std::string status = state.status_message.value_or("");
        EXPECT_EQ(status.rfind("保存しました: ", 0), 0u) << status;
        // A JPEG saved from a JPEG keeps the file's own data outside the mask, and says so.
        const bool jpeg_to_jpeg = input.extension() == ".jpg" && out.extension() == ".jpg";
        const std::string kept = " (JPEG のマスク外は元のまま保ちました)";
        EXPECT_EQ(status.size() > kept.size() &&
                      status.compare(status.size() - kept.size(), kept.size(), kept) == 0,
                  jpeg_to_jpeg)
            << status;
        return read_bytes(out);
    }

    const std::vector<std::string> marks = {
        "--plain", "--rect", "-3,4,30,25", "--outline", "35,2,70,20,50,48,33,30", "--block", "9"};
    fs::path dir;
};

TEST_F(BatchProgram, WritesTheBytesTheProgramSavesInEveryFormat) {
    fs::create_directories(dir / "reference");
    std::vector<std::string> args = marks;
    for (const std::string& f :
         {std::string("-o"), (dir / "out").string(), (dir / "in/meta.png").string(),
          (dir / "in/photo.jpg").string(), (dir / "in/photo.webp").string()})
        args.push_back(f);
    BatchRun run = batch(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("3 written (1 JPEG kept outside the mask), 0 failed"), std::string::npos)
        << run.out;
    for (const char* name : {"meta.png", "photo.jpg", "photo.webp"}) {
        const Bytes expected = program_saves(dir / "in" / name, dir / "reference" / name, 9);
        EXPECT_EQ(read_bytes(dir / "out" / name), expected) << name;
        EXPECT_NE(read_bytes(dir / "out" / name), read_bytes(dir / "in" / name)) << name;
    }
    // By default only the density goes with the PNG, made anew; the comment stays behind.
    EXPECT_EQ(capture_png_metadata(read_bytes(dir / "out/meta.png")).size(), 1u);

    // With --keep-metadata, the bytes the program saves with "メタデータを残す" ticked: the
    // carried chunks really are in the PNG.
    args = marks;
    for (const std::string& f : {std::string("--keep-metadata"), std::string("-o"),
                                 (dir / "kept").string(), (dir / "in/meta.png").string()})
        args.push_back(f);
    run = batch(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto keep = [](AppState& state) { state.keep_metadata = true; };
    EXPECT_EQ(read_bytes(dir / "kept/meta.png"),
              program_saves(dir / "in/meta.png", dir / "reference/kept.png", 9, keep));
    EXPECT_EQ(capture_png_metadata(read_bytes(dir / "kept/meta.png")).size(), 2u);

    // another format by --format: a PNG written from a JPEG, as the program saves one
    args = marks;
    for (const std::string& f : {std::string("--format"), std::string("png"), std::string("-o"),
                                 (dir / "as_png").string(), (dir / "in/photo.jpg").string()})
        args.push_back(f);
    run = batch(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("kept"), std::string::npos) << run.out;
    EXPECT_EQ(read_bytes(dir / "as_png/photo.png"),
              program_saves(dir / "in/photo.jpg", dir / "reference/photo_as.png", 9));
    const OpenResult reopened = read_picture_file(dir / "as_png/photo.png");
    ASSERT_TRUE(std::holds_alternative<OpenedPicture>(reopened));
    EXPECT_EQ(std::get<OpenedPicture>(reopened).metadata.icc_profile, profiled_icc())
        << "the JPEG's profile goes into the PNG";
}

TEST_F(BatchProgram, ProtectsByDefaultWithFreshRandomnessForEveryRun) {
    // Without --plain the areas take the protected mosaic, drawn anew by each run; with it,
    // the plain one.
    const std::vector<std::string> protected_marks(marks.begin() + 1, marks.end());
    std::map<std::string, Bytes> written;
    for (const char* out : {"first", "second", "plain"}) {
        std::vector<std::string> args = std::string(out) == "plain" ? marks : protected_marks;
        args.insert(args.end(), {"-o", (dir / out).string(), (dir / "in/meta.png").string()});
        const BatchRun run = batch(args);
        ASSERT_EQ(run.status, 0) << run.err;
        written[out] = read_bytes(dir / out / "meta.png");
    }
    EXPECT_NE(written["first"], written["second"]);
    EXPECT_NE(written["first"], written["plain"]);
    EXPECT_NE(written["second"], written["plain"]);
}

TEST_F(BatchProgram, ABrokenFileIsReportedAndTheOthersAreStillWritten) {
    write_bytes(dir / "in" / "broken.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    std::vector<std::string> args = marks;
    for (const char* f : {"broken.png", "meta.png", "photo.jpg"})
        args.push_back((dir / "in" / f).string());
    args.push_back("-o");
    args.push_back((dir / "out").string());
    const BatchRun run = batch(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("broken.png: "), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out/broken.png"));
    EXPECT_TRUE(fs::exists(dir / "out/meta.png"));
    EXPECT_TRUE(fs::exists(dir / "out/photo.jpg"));

    // an area that misses a smaller picture altogether fails that file instead of writing it
    // unmasked; the larger one is masked
    write_bytes(dir / "in" / "small.png", encoded(textured_picture(20, 20, 4), "png"));
    const BatchRun outside =
        batch({"--rect", "25,25,60,60", "-o", (dir / "out2").string(),
               (dir / "in/small.png").string(), (dir / "in/meta.png").string()});
    EXPECT_EQ(outside.status, 1);
    EXPECT_NE(outside.err.find("lies outside the 20 x 20 picture"), std::string::npos)
        << outside.err;
    EXPECT_FALSE(fs::exists(dir / "out2/small.png"));
    EXPECT_TRUE(fs::exists(dir / "out2/meta.png"));
}

TEST_F(BatchProgram, ReplacesInputsOnlyWithInPlace) {
    const fs::path input = dir / "in" / "meta.png";
    const Bytes original = read_bytes(input);
    std::vector<std::string> args = marks;
    for (const std::string& f : {std::string("-o"), (dir / "in").string(), input.string()})
        args.push_back(f);
    BatchRun run = batch(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--in-place"), std::string::npos) << run.err;
    EXPECT_EQ(read_bytes(input), original);

    args = marks;
    args.push_back("--in-place");
    args.push_back(input.string());
    const fs::path copy = dir / "original.png";
    fs::copy_file(input, copy);
    run = batch(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_bytes(input), program_saves(copy, dir / "reference_in_place.png", 9));
}

TEST_F(BatchProgram, ARegionFileThatWouldDropAreasIsRefusedAndNothingIsWritten) {
    const std::string photo = (dir / "in/photo.jpg").string();
    struct Case {
        const char* rule;
        std::string text;
        std::string said;  // the message says this
    };
    const std::vector<Case> cases = {
        // one picture under two names: either entry alone would leave the other's areas
        {"two spellings",
         "{\"" + photo + "\": {\"rects\": [[0, 0, 10, 10]]}, \"" +
             (dir / "in//photo.jpg").string() + "\": {\"rects\": [[20, 20, 40, 40]]}}",
         "name the same file"},
        // the library alone would keep only the second list
        {"rects twice",
         "{\"" + photo + "\": {\"rects\": [[0, 0, 10, 10]], \"rects\": [[20, 20, 40, 40]]}}",
         "\"rects\" is given twice"},
    };
    for (const auto& [rule, text, said] : cases) {
        const fs::path json = dir / "regions.json";
        std::ofstream(json, std::ios::trunc) << text;
        for (const bool with_argument : {false, true}) {
            std::vector<std::string> args = {"--regions", json.string(), "-o",
                                             (dir / "out").string()};
            if (with_argument) args.push_back(photo);
            const BatchRun run = batch(args);
            EXPECT_EQ(run.status, 2) << rule << ": " << run.err;
            EXPECT_NE(run.err.find(json.string() + ": "), std::string::npos) << rule << run.err;
            EXPECT_NE(run.err.find(said), std::string::npos) << rule << ": " << run.err;
            EXPECT_FALSE(fs::exists(dir / "out")) << rule;
        }
    }
}

// The lines of `text`, each checked to hold no control character: no ESC, BEL, CR or other C0
// control, no DEL, no C1 control (as a UTF-8 code point or as a lone byte).
std::vector<std::string> lines_free_of_controls(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the last line is not ended";
    for (const std::string& line : lines) {
        for (size_t i = 0; i < line.size(); ++i) {
            const auto byte = uint8_t(line[i]);
            const bool c1 = byte == 0xC2 && i + 1 < line.size() && uint8_t(line[i + 1]) >= 0x80 &&
                            uint8_t(line[i + 1]) <= 0x9F;
            EXPECT_FALSE(byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F) || c1)
                << "byte " << int(byte) << " in: " << line;
        }
    }
    return lines;
}

TEST_F(BatchProgram, NamesHeaderBytesAndLibraryMessagesReachTheErrorStreamEscaped) {
    // A name and a header line that would set the terminal's title and forge a report line.
    const std::string name = "t\x1B]0;owned\x07\npixveil-batch: 9 written.pam";
    write_bytes(dir / "in" / name, Bytes{'P', '7', '\n', 0x1B, ']', '2', ';', 'x', 0x07, '\n'});
    BatchRun run = batch({"--rect", "0,0,4,4", "-o", (dir / "out").string(),
                          (dir / "in" / name).string(), (dir / "in/photo.jpg").string()});
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> lines = lines_free_of_controls(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find("/t\\x1b]0;owned\\x07\\x0apixveil-batch: 9 written.pam: "),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("unknown PAM header line \"\\x1b]2;x\\x07\""), std::string::npos)
        << lines[0];
    EXPECT_TRUE(fs::exists(dir / "out/photo.jpg"));

    // A region file that the JSON library quotes (a C1 CSI it read last), one whose entry
    // names a file with controls, and an option of controls: refused before anything is done.
    const fs::path quoted_json = dir / "bad\x1B[2J.json";
    std::ofstream(quoted_json) << "{\"a.png\": \xC2\x9B"
                                  "2J}";
    const fs::path named_json = dir / "named.json";
    std::ofstream(named_json) << R"({"\u001b]0;x\u0007.png": {"rekts": []}})";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--regions", quoted_json.string(), "-o", "x"},
          std::vector<std::string>{"--regions", named_json.string(), "-o", "x"},
          std::vector<std::string>{"--\x1B[2J", "-o", "x", "a.png"}}) {
        run = batch(args);
        EXPECT_EQ(run.status, 2) << args[0];
        lines = lines_free_of_controls(run.err);
        ASSERT_EQ(lines.size(), 2u) << run.err;  // the message and the hint at --help
    }
    EXPECT_FALSE(fs::exists("x"));
}

TEST_F(BatchProgram, OneThreadAndManyThreadsWriteTheSameFiles) {
    std::vector<std::string> files;
    for (uint32_t i = 0; i < 24; ++i) {
        const fs::path path = dir / "in" / ("p" + std::to_string(i) + ".png");
        write_bytes(path, encoded(textured_picture(60 + i, 45 + 2 * i, i), "png"));
        files.push_back(path.string());
    }
    for (const char* jobs : {"1", "8"}) {
        std::vector<std::string> args = marks;
        args.insert(args.end(), {"-j", jobs, "-o", (dir / ("j" + std::string(jobs))).string()});
        args.insert(args.end(), files.begin(), files.end());
        const BatchRun run = batch(args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    for (uint32_t i = 0; i < 24; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        EXPECT_EQ(read_bytes(dir / "j1" / name), read_bytes(dir / "j8" / name)) << name;
    }
}

}  // namespace
}  // namespace pixveil::test

namespace pixveil::test {
namespace {

fs::path detection_fixture(const char* name) {
    return fs::path(PIXVEIL_FIXTURES_DIR) / "detection" / name;
}

TEST_F(BatchProgram, MasksTheFacesThatTheProgramsApplyAllMasks) {
    // With --plain the faces take the plain mosaic (as with "復元防止" off), so both sides are
    // deterministic; the protected mosaic is compared with a shared key in
    // batch_detection_test.
    fs::create_directories(dir / "reference");
    fs::copy_file(detection_fixture("astronaut.png"), dir / "in/astronaut.png");
    fs::copy_file(fs::path(PIXVEIL_TEST_SOURCE_DIR) / "../e2e/face.png", dir / "in/face.png");
    std::vector<std::string> args = marks;
    args.insert(args.end(), {"--faces", "-o", (dir / "out").string(),
                             (dir / "in/astronaut.png").string(), (dir / "in/face.png").string()});
    const BatchRun run = batch(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // face.png is a drawn face the detector does not take for one: only the marks are written.
    for (const auto& [name, faces] : {std::pair{"astronaut.png", true}, {"face.png", false}}) {
        size_t applied = 0;
        const Bytes expected =
            program_saves(dir / "in" / name, dir / "reference" / name, 9, [&](AppState& state) {
                // The boxes the program's search hands over, then "すべて適用".
                const CancelFlag never{false};
                const DetectionResult found = detect_faces(*state.document.source_image, never);
                for (const PixelRect& box : found.boxes)
                    state.detection.suggestions.push_back({box, SuggestionKind::Face});
                applied = state.detection.suggestions.size();
                apply_all_suggestions(state);
            });
        EXPECT_EQ(applied >= 1, faces) << name << ": the fixture no longer shows what it is for";
        EXPECT_EQ(read_bytes(dir / "out" / name), expected) << name;
    }
}

TEST_F(BatchProgram, ASearchThatCannotRunFailsItsFileWithoutWritingIt) {
    // No language data where the OCR looks for it: every file fails, none is written, an
    // output already there is kept, and the message says what is missing.
    const fs::path empty = dir / "no_tessdata";
    fs::create_directories(empty);
    fs::create_directories(dir / "out");
    write_bytes(dir / "out/photo.jpg", Bytes{1, 2, 3});
    ::setenv("TESSDATA_PREFIX", empty.c_str(), 1);
    const BatchRun run = batch({"--text", "--rect", "0,0,10,10", "-o", (dir / "out").string(),
                                (dir / "in/meta.png").string(), (dir / "in/photo.jpg").string()});
    ::unsetenv("TESSDATA_PREFIX");
    EXPECT_EQ(run.status, 1);
    for (const char* name : {"meta.png: ", "photo.jpg: "}) {
        EXPECT_NE(run.err.find(std::string(name) + "text detection: the OCR language data"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_FALSE(fs::exists(dir / "out/meta.png"));
    EXPECT_EQ(read_bytes(dir / "out/photo.jpg"), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace pixveil::test
