// Opening pictures: every field an open sets, the fields it leaves alone, and bad files that
// must change nothing but the status line.
#include "fileio/open_image.h"
#include "gesture_fields.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <string>
#include <vector>

#include "editing/history.h"
#include "file_io_test_support.h"
#include "fileio/image_codec.h"
#include "fileio/png_metadata.h"
#include "recording_texture_store.h"
#include "scripted_file_dialog.h"
#include "shell/app_state.h"
#include "shell/file_actions.h"

namespace pixveil {
namespace {

using namespace pixveil::test;

// The tests look for this with rfind(prefix, 0), which can match only at position 0, so it must
// open the status line. The text after it is the description, which has to be the same one that
// follows kStderrPrefix on the error stream.
constexpr std::string_view kFailurePrefix = "画像を開けませんでした: ";
constexpr std::string_view kStderrPrefix = "Error loading image: ";

// A stored chunk is the chunk as it stands in a PNG file: four length bytes, four type bytes, the
// data and the CRC. The type is therefore bytes 4 to 7, and an entry must hold at least 8 bytes.
// Order and repeats are kept, so callers can compare the exact sequence.
std::vector<std::string> chunk_types(const std::vector<Bytes>& chunks) {
    std::vector<std::string> types;
    for (const Bytes& c : chunks)
        types.emplace_back(c.begin() + 4, c.begin() + 8);
    return types;
}

bool all_zero(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

class OpenImage : public testing::Test {
  protected:
    void SetUp() override { dir = scratch_directory(); }

    // A state in the middle of editing: a picture with edits and a longer history, a texture,
    // a view moved away from its defaults and a gesture half done.
    void start_editing(const fs::path& file) {
        // The answer has to be queued before the call, because open_image asks the dialog for its
        // path while it runs.
        dialogs.open_answers.push_back(file);
        open_image(state, dialogs);
        // A failed ASSERT returns from this helper only, not from the test that called it. It has
        // to come before the lines below, which dereference source_image.
        ASSERT_TRUE(state.document.source_image) << file;
        // Three rounds, each marking one pixel of the top row opaque, raising the generation by
        // one and pushing a history entry. The history is then longer than the single entry that
        // an open must leave.
        for (int stroke = 0; stroke < 3; ++stroke) {
            state.document.edit_layer->writable_pixel(uint32_t(stroke), 0)[3] = 255;
            state.document.edit_generation++;
            push_history(state.document);
        }
        const RgbaImage& picture = *state.document.source_image;
        const TextureId id = textures.create_texture("display_img", picture.width, picture.height,
                                                     picture.pixels.data(), picture.width);
        state.display.display_texture =
            TextureHandle(&textures, picture.width, picture.height,
                          {TextureTile{id, 0, 0, picture.width, picture.height}});
        // Equal generations here let the tests see the two part: an open raises edit_generation by
        // one and leaves this one where it was.
        state.display.texture_generation = state.document.edit_generation;
        state.tools.tool = Tool::FreeSelect;
        state.tools.brush_size = 77;
        state.tools.mosaic_size = 33;
        state.view.zoom = 2.0f;
        state.view.last_zoom = 0.5f;
        state.view.scroll_offset = {12.5f, 40.0f};
        // These two gesture fields fare differently in an open: the progress is dropped, while
        // stroke_active stays true. Both are set here so that either change would show.
        state.gesture.stroke_active = true;
        state.gesture.progress = RectangleDrag{PixelPos{1, 2}, PixelPos{3, 4}};
        // An old message has to be present, so that a successful open can be seen to clear it and
        // a failed one to replace it.
        state.status_message = "保存しました: /somewhere/else.png";
    }

    // Opens `path`; returns what went to the standard error stream.
    std::string open_capturing_stderr(const fs::path& path) {
        dialogs.open_answers.push_back(path);
        // GoogleTest allows one capture of the error stream at a time, so each capture must be
        // ended by GetCapturedStderr before the next begins. Only the open itself runs in between.
        testing::internal::CaptureStderr();
        open_image(state, dialogs);
        return testing::internal::GetCapturedStderr();
    }

    fs::path dir;
    RecordingTextureStore textures;  // outlives the state, whose texture handle it frees
    AppState state;
    ScriptedFileDialog dialogs;
};

TEST_F(OpenImage, SuccessfulOpenSetsEveryFieldItOwnsAndKeepsTheRest) {
    start_editing(fixture("basn2c08.png"));
    // Read before the open, since the open empties display_texture and the id could not be reached
    // through it afterwards.
    const TextureId old_texture = state.display.display_texture->tiles()[0].id;
    const uint64_t generation = state.document.edit_generation;
    const uint64_t texture_generation = state.display.texture_generation;

    EXPECT_EQ(open_capturing_stderr(fixture("ctzn0g04.png")), "");

    ASSERT_TRUE(state.document.source_image && state.document.edit_layer);
    EXPECT_EQ(state.document.source_image->width, 32u);
    EXPECT_EQ(state.document.source_image->height, 32u);
    EXPECT_EQ(state.document.source_image->pixels.size(), 32u * 32u * 4u);
    EXPECT_EQ(state.document.edit_layer->width(), 32u);
    EXPECT_EQ(state.document.edit_layer->height(), 32u);
    EXPECT_EQ(state.document.edit_layer->tile_bytes(), 0u) << "no tile before the first stroke";
    // A layer with no tiles still expands to a full picture of zero bytes, so storage that was
    // never allocated reads as fully transparent.
    EXPECT_TRUE(all_zero(state.document.edit_layer->to_image().pixels));
    ASSERT_EQ(state.document.history.size(), 1u);
    EXPECT_EQ(state.document.history_index, 0u);
    // The only history entry is the blank layer of the new picture, so no undo step can lead back
    // to edits made on the previous one.
    EXPECT_EQ(state.document.history[0].to_image(), state.document.edit_layer->to_image());
    EXPECT_EQ(state.file.file_path, fixture("ctzn0g04.png").string());
    EXPECT_EQ(state.file.file_name, "ctzn0g04.png");
    // The whole sequence is compared, so a lost, doubled or reordered chunk fails. Repeated types
    // stay separate entries, here two tEXt and four zTXt, and the critical chunks such as IHDR and
    // IDAT are not in the list.
    EXPECT_EQ(chunk_types(state.file.metadata.png_chunks),
              (std::vector<std::string>{"gAMA", "tEXt", "tEXt", "zTXt", "zTXt", "zTXt", "zTXt"}));
    EXPECT_EQ(state.view.zoom, 1.0f);
    EXPECT_EQ(state.view.last_zoom, 1.0f);
    // The counter goes on from its old value instead of starting again, so a number used for the
    // previous picture cannot come to stand for the new one.
    EXPECT_EQ(state.document.edit_generation, generation + 1);
    EXPECT_FALSE(state.display.display_texture);
    // Comparing the full list shows that the old texture was released exactly once and that no
    // other id was released.
    EXPECT_EQ(textures.released, std::vector<TextureId>{old_texture});
    EXPECT_FALSE(test::rect_start(state.gesture));
    EXPECT_FALSE(test::rect_end(state.gesture));
    EXPECT_FALSE(test::last_brush_point(state.gesture));
    EXPECT_TRUE(test::free_select_points(state.gesture).empty());
    EXPECT_EQ(state.view.scroll_offset, (Vec2f{0.0f, 0.0f}));
    EXPECT_FALSE(state.status_message);
    // Settings and the rest carry over.
    EXPECT_EQ(state.tools.tool, Tool::FreeSelect);
    EXPECT_EQ(state.tools.brush_size, 77u);
    EXPECT_EQ(state.tools.mosaic_size, 33u);
    EXPECT_TRUE(state.gesture.stroke_active);
    // start_editing made both generations equal, so the texture's is now one behind the
    // document's.
    EXPECT_EQ(state.display.texture_generation, texture_generation);
}

// Installing a picture without a file (as a paste does) resets exactly what an open resets
// and leaves the file fields and the metadata to the caller.
TEST_F(OpenImage, InstallingAPictureResetsLikeAnOpenAndLeavesTheFileFieldsAlone) {
    start_editing(fixture("basn2c08.png"));
    const TextureId old_texture = state.display.display_texture->tiles()[0].id;
    const uint64_t generation = state.document.edit_generation;
    // Copies, not references: the comparisons at the end need the values from before the call.
    const std::optional<std::string> file_path = state.file.file_path;
    const std::optional<std::string> file_name = state.file.file_name;
    const std::vector<Bytes> chunks = state.file.metadata.png_chunks;
    // With an empty list, the later check that the chunks were left alone would also pass if they
    // had been cleared.
    ASSERT_FALSE(chunks.empty());
    RgbaImage picture = make_blank_image(3, 2);
    // A 3 x 2 picture has 24 bytes, which get the values 200 down to 177. No two are equal, so a
    // swapped pixel or channel would show.
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = uint8_t(200 - i);
    // Taken before the move below, after which picture can no longer be relied on to hold its
    // pixels.
    const RgbaImage expected = picture;

    ASSERT_TRUE(install_picture(state, std::move(picture)));

    // Comparing an optional with a plain value is false when the optional is empty, so this also
    // proves that a picture is present.
    EXPECT_EQ(state.document.source_image, expected);
    EXPECT_EQ(state.document.edit_layer, EditLayer(3, 2));
    ASSERT_EQ(state.document.history.size(), 1u);
    EXPECT_EQ(state.document.history_index, 0u);
    EXPECT_EQ(state.document.history[0].to_image(), make_blank_image(3, 2));
    EXPECT_EQ(state.view.zoom, 1.0f);
    EXPECT_EQ(state.view.last_zoom, 1.0f);
    EXPECT_EQ(state.document.edit_generation, generation + 1);
    EXPECT_FALSE(state.display.display_texture);
    EXPECT_EQ(textures.released, std::vector<TextureId>{old_texture});
    EXPECT_FALSE(test::rect_start(state.gesture) || test::rect_end(state.gesture) ||
                 test::last_brush_point(state.gesture));
    EXPECT_TRUE(test::free_select_points(state.gesture).empty());
    EXPECT_EQ(state.view.scroll_offset, (Vec2f{0.0f, 0.0f}));
    EXPECT_FALSE(state.status_message);
    // the caller's
    EXPECT_EQ(state.file.file_path, file_path);
    EXPECT_EQ(state.file.file_name, file_name);
    EXPECT_EQ(state.file.metadata.png_chunks, chunks);
    // the settings
    EXPECT_EQ(state.tools.tool, Tool::FreeSelect);
    EXPECT_EQ(state.tools.brush_size, 77u);
    EXPECT_EQ(state.tools.mosaic_size, 33u);
    EXPECT_TRUE(state.gesture.stroke_active);
}

TEST_F(OpenImage, CancelledDialogChangesNothing) {
    start_editing(fixture("basn2c08.png"));
    const StateSnapshot before(state);
    // An empty answer stands for the user closing the dialog without choosing a file.
    dialogs.open_answers.push_back(std::nullopt);
    testing::internal::CaptureStderr();
    open_image(state, dialogs);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(StateSnapshot(state), before);
    // One call came from start_editing and one from the cancelled open. This shows that the dialog
    // was really asked, and that the state is not unchanged merely because nothing ran.
    EXPECT_EQ(dialogs.open_calls, 2);
}

TEST_F(OpenImage, ConvertsEveryKindOfPictureToEightBitRgba) {
    struct Case {
        const char* file;
        bool grey;    // red, green and blue equal everywhere
        bool opaque;  // alpha 255 everywhere
    };
    const std::vector<Case> cases = {
        {"basn0g16.png", true, true},    // 16-bit grey
        {"basn0g01.png", true, true},    // 1-bit grey
        {"basn2c16.png", false, true},   // 16-bit colour
        {"basn3p08.png", false, true},   // palette
        {"basn4a16.png", true, false},   // 16-bit grey with alpha
        {"tbbn3p08.png", false, false},  // palette with transparency
    };
    for (const Case& c : cases) {
        // A new state for each file, so a picture left by the previous case cannot hide a failed
        // open.
        AppState fresh;
        dialogs.open_answers.push_back(fixture(c.file));
        open_image(fresh, dialogs);
        ASSERT_TRUE(fresh.document.source_image)
            << c.file << ": " << fresh.status_message.value_or("");
        const RgbaImage& image = *fresh.document.source_image;
        // Four bytes a pixel whatever the depth of the file. It must hold before the loop below,
        // which reads up to i + 3.
        ASSERT_EQ(image.pixels.size(), size_t(image.width) * image.height * 4) << c.file;
        // Both start true and are and-ed with each pixel, so a single pixel that differs turns the
        // flag false for good.
        bool grey = true, opaque = true;
        for (size_t i = 0; i < image.pixels.size(); i += 4) {
            grey &=
                image.pixels[i] == image.pixels[i + 1] && image.pixels[i] == image.pixels[i + 2];
            opaque &= image.pixels[i + 3] == 255;
        }
        // Checked in one direction only: a case marked as not grey may still hold grey pixels.
        // Opacity is checked both ways, so a file marked as not opaque must have at least one
        // pixel with alpha below 255.
        if (c.grey) {
            EXPECT_TRUE(grey) << c.file;
        }
        EXPECT_EQ(opaque, c.opaque) << c.file;
    }
}

TEST_F(OpenImage, ExtensionIsComparedWithoutCaseAndMetadataFollowsTheFile) {
    // A JPEG written by the codec layer, named with capitals.
    RgbaImage picture = make_blank_image(16, 8);
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i] = 200;
        picture.pixels[i + 1] = 120;
        picture.pixels[i + 2] = 40;
        // Alpha 0 going in makes the last loop meaningful: the 255 found there cannot have been
        // carried over from this picture.
        picture.pixels[i + 3] = 0;
    }
    Bytes jpeg;
    std::string error;
    ASSERT_TRUE(encode_image(picture, "jpg", jpeg, error)) << error;
    write_bytes(dir / "PHOTO.JPG", jpeg);

    // A PNG with chunks is opened first, so the empty list after the JPEG shows that the old
    // metadata was dropped and not that there never was any.
    open_capturing_stderr(fixture("ct1n0g04.png"));
    ASSERT_FALSE(state.file.metadata.png_chunks.empty());
    EXPECT_EQ(open_capturing_stderr(dir / "PHOTO.JPG"), "");
    ASSERT_TRUE(state.document.source_image) << state.status_message.value_or("");
    EXPECT_EQ(state.document.source_image->width, 16u);
    EXPECT_EQ(state.file.file_name, "PHOTO.JPG");
    EXPECT_TRUE(state.file.metadata.png_chunks.empty()) << "a JPEG file carries no PNG chunks";
    // Starting at 3 in steps of 4 visits the alpha bytes only.
    for (size_t i = 3; i < state.document.source_image->pixels.size(); i += 4) {
        ASSERT_EQ(state.document.source_image->pixels[i], 255) << "JPEG pixels are opaque";
    }
}

TEST_F(OpenImage, ExifChunkIsCapturedWhole) {
    // The thumbnail is only removed when saving; the stored chunk is the file's own.
    open_capturing_stderr(fixture("exif2c08.png"));
    const Bytes file = read_bytes(fixture("exif2c08.png"));
    ASSERT_EQ(state.file.metadata.png_chunks.size(), 1u);
    // The chunk directly follows the header: 8 signature bytes plus the 25 bytes of IHDR (4
    // length, 4 type, 13 data, 4 CRC) make offset 33. The 990 bytes cover the whole chunk, of
    // which 12 are its own length, type and CRC, leaving 978 of data.
    EXPECT_EQ(state.file.metadata.png_chunks[0], Bytes(file.begin() + 33, file.begin() + 33 + 990));
}

TEST_F(OpenImage, PathTextsFollowTheBytesOfThePath) {
    const Bytes png = read_bytes(fixture("basn0g08.png"));
    struct Case {
        const char* rule;
        std::string name;  // raw bytes of the file name
        std::string path_tail;
        std::optional<std::string> file_name;
    };
    // The file is opened by its raw bytes, while the stored texts must be valid UTF-8. In
    // "cut\xE5\x86.png", E5 announces three bytes and 86 continues it, but the dot breaks it off,
    // so both bytes give one U+FFFD. Such a file_path no longer spells the name on disk, and
    // file_name is left empty instead of holding an altered name.
    const std::vector<Case> cases = {
        {"non-ASCII names are kept", "写真 1.png", "写真 1.png", "写真 1.png"},
        {"an invalid byte becomes U+FFFD and the name is absent", "bad\xFFname.png",
         "bad\xEF\xBF\xBDname.png", std::nullopt},
        {"a truncated sequence becomes one U+FFFD", "cut\xE5\x86.png", "cut\xEF\xBF\xBD.png",
         std::nullopt},
    };
    for (const Case& c : cases) {
        write_bytes(dir / c.name, png);
        AppState fresh;
        dialogs.open_answers.push_back(dir / c.name);
        open_image(fresh, dialogs);
        ASSERT_TRUE(fresh.document.source_image)
            << c.rule << ": " << fresh.status_message.value_or("");
        EXPECT_EQ(fresh.file.file_path, dir.string() + "/" + c.path_tail) << c.rule;
        EXPECT_EQ(fresh.file.file_name, c.file_name) << c.rule;
    }
}

// ---- Failures

struct FailureCase {
    const char* rule;
    std::string file;               // created in the scratch directory by `make`
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they get
    // is the path to create.
    void (*make)(const fs::path&);  // may be null: the file does not exist
    std::string description;        // exact, or empty to accept any non-empty description
};

void write_suite_file(const fs::path& to, const char* name) {
    write_bytes(to, read_bytes(fixture(name)));
}

// A PNG header that claims a picture far larger than the decoder accepts, with valid CRCs.
Bytes png_claiming(uint32_t width, uint32_t height) {
    // The 13 data bytes of IHDR: width and height with the high byte first, then bit depth 8,
    // colour type 6 (RGBA), and zero for compression, filter and interlace. A width of 100000 is
    // 0x000186A0 and gives the bytes 00 01 86 A0.
    const uint8_t ihdr[13] = {uint8_t(width >> 24),
                              uint8_t(width >> 16),
                              uint8_t(width >> 8),
                              uint8_t(width),
                              uint8_t(height >> 24),
                              uint8_t(height >> 16),
                              uint8_t(height >> 8),
                              uint8_t(height),
                              8,
                              6,
                              0,
                              0,
                              0};
    Bytes b(kPngSignature.begin(), kPngSignature.end());
    // The chunks come in the order a PNG needs, header first and IEND last. At four bytes a pixel,
    // a claim of 100000 x 100000 would need 40 GB for the decoded picture, while the file itself
    // stays tiny.
    for (const Bytes& chunk : {make_png_chunk("IHDR", ihdr), make_png_chunk("IDAT", Bytes(64, 0)),
                               make_png_chunk("IEND", {})}) {
        b.insert(b.end(), chunk.begin(), chunk.end());
    }
    return b;
}

TEST_F(OpenImage, FailedOpenChangesOnlyTheStatusLine) {
    const std::vector<FailureCase> cases = {
        {"a missing file gives the system's description", "missing.png", nullptr,
         std::strerror(ENOENT)},
        {"a directory gives the system's description", "folder.png",
         [](const fs::path& p) { fs::create_directory(p); }, std::strerror(EISDIR)},
        {"a PNG file named .jpg goes to the JPEG decoder and fails", "really-png.jpg",
         [](const fs::path& p) { write_suite_file(p, "basn2c08.png"); }, ""},
        {"no extension is an unrecognised format", "no-extension",
         [](const fs::path& p) { write_suite_file(p, "basn2c08.png"); }, ""},
        {"an unknown extension is an unrecognised format", "notes.txt",
         [](const fs::path& p) { write_suite_file(p, "basn2c08.png"); }, ""},
        {"a dot file has no extension", ".png",
         [](const fs::path& p) { write_suite_file(p, "basn2c08.png"); }, ""},
        {"an empty file", "empty.png", [](const fs::path& p) { write_bytes(p, {}); }, ""},
        {"a truncated file", "cut.png",
         [](const fs::path& p) {
             Bytes b = read_bytes(fixture("basn2c08.png"));
             // Only the first 100 bytes are kept. The signature and the header end at byte 33, so
             // the cut falls after them and the file still looks like a PNG at its start.
             b.resize(100);
             write_bytes(p, b);
         },
         ""},
        {"a header claiming 100000 x 100000 pixels", "huge.png",
         [](const fs::path& p) { write_bytes(p, png_claiming(100000, 100000)); }, ""},
        {"a header claiming 2^31 - 1 pixels a side", "huger.png",
         [](const fs::path& p) { write_bytes(p, png_claiming(0x7FFFFFFF, 0x7FFFFFFF)); }, ""},
        {"a file of 3 GiB is refused before it is read", "vast.png",
         [](const fs::path& p) {
             write_suite_file(p, "basn2c08.png");
             // The file keeps its real PNG start and grows to 3221225472 bytes. The cast is needed
             // because 3 << 30 does not fit in a 32-bit int.
             fs::resize_file(p, uint64_t(3) << 30);  // sparse: costs no disk space
         },
         ""},
        {"a FIFO neither blocks nor opens", "pipe.png",
         [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"random bytes", "noise.webp",
         [](const fs::path& p) {
             Bytes b(4096);
             // The bytes come from a formula, so every run gets the same file. The product is
             // taken before the shift: i = 1 gives 7919 >> 3 = 989, stored as 221.
             for (size_t i = 0; i < b.size(); ++i)
                 b[i] = uint8_t(i * 7919 >> 3);
             write_bytes(p, b);
         },
         ""},
    };
    start_editing(fixture("basn2c08.png"));
    for (const FailureCase& c : cases) {
        const fs::path path = dir / c.file;
        if (c.make) c.make(path);
        // Taken anew for each case, because the status line still holds the message of the case
        // before. The same edited state serves them all, so it must survive every failure in turn.
        const StateSnapshot before(state);
        const std::string err = open_capturing_stderr(path);

        ASSERT_TRUE(state.status_message) << c.rule;
        const std::string& status = *state.status_message;
        // This has to be an ASSERT: substr below throws when the status is shorter than the
        // prefix.
        ASSERT_EQ(status.rfind(kFailurePrefix, 0), 0u) << c.rule << ": " << status;
        const std::string description = status.substr(kFailurePrefix.size());
        EXPECT_FALSE(description.empty()) << c.rule;
        if (!c.description.empty()) {
            EXPECT_EQ(description, c.description) << c.rule;
        }
        // An exact comparison: one line, with the same description as the status line, and nothing
        // else written by the decoders.
        EXPECT_EQ(err, std::string(kStderrPrefix) + description + "\n") << c.rule;

        StateSnapshot after(state);
        // Putting the old message back removes the one permitted difference, so the comparison
        // covers all the other fields of the snapshot.
        after.status_message = before.status_message;
        EXPECT_EQ(after, before) << c.rule << " changed more than the status line";
    }
    fs::remove(dir / "vast.png");
}

TEST_F(OpenImage, OutsideTextReachesTheStatusLineAndTheErrorStreamEscaped) {
    // Shown raw, these would set the terminal's title, clear it or forge a line.
    struct Case {
        const char* rule;
        std::string file;
        std::string content;
        std::string shown;  // the description shows this
    };
    const std::vector<Case> cases = {
        {"bytes of a PAM header line", "title.pam", "P7\nWIDTH 1\n\x1B]0;owned\x07\nHEIGHT 1\n",
         "\"\\x1b]0;owned\\x07\""},
        {"a C1 control in a PAM header line", "csi.pam",
         "P7\n\xC2\x9B"
         "2J\n",
         "\"\\u009b2J\""},
        {"the extension of the file's name", "clear.p\x1B[2Jng\nnext", "x",
         "\".p\\x1b[2Jng\\x0anext\""},
    };
    start_editing(fixture("basn2c08.png"));
    for (const Case& c : cases) {
        const fs::path path = dir / c.file;
        write_bytes(path, Bytes(c.content.begin(), c.content.end()));
        const std::string err = open_capturing_stderr(path);
        ASSERT_TRUE(state.status_message) << c.rule;
        const std::string& status = *state.status_message;
        EXPECT_NE(status.find(c.shown), std::string::npos) << c.rule << ": " << status;
        EXPECT_EQ(err, std::string(kStderrPrefix) + status.substr(kFailurePrefix.size()) + "\n")
            << c.rule;
        // The error text loses its final newline here. That one belongs there; any other would
        // mean that the file had forged a line.
        for (const std::string& text : {status, err.substr(0, err.size() - 1)}) {
            for (const char control : {'\x1B', '\x07', '\n'})
                EXPECT_EQ(text.find(control), std::string::npos) << c.rule << ": " << text;
            // The search is for the pair, not for 9B alone, which also occurs inside ordinary
            // characters: せ in the failure prefix is E3 81 9B.
            EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos) << c.rule << ": " << text;
        }
    }
}

TEST_F(OpenImage, EveryDeliberatelyCorruptSuiteFileFails) {
    start_editing(fixture("basn2c08.png"));
    int corrupt = 0;
    for (const auto& entry : fs::directory_iterator(fixture(""))) {
        const std::string name = entry.path().filename().string();
        // The suite marks its corrupt files with a leading x; the rest are skipped.
        if (name[0] != 'x' || entry.path().extension() != ".png") continue;
        ++corrupt;
        const StateSnapshot before(state);
        const std::string err = open_capturing_stderr(entry.path());
        ASSERT_TRUE(state.status_message) << name;
        EXPECT_EQ(state.status_message->rfind(kFailurePrefix, 0), 0u) << name;
        EXPECT_EQ(err.rfind(kStderrPrefix, 0), 0u) << name;
        StateSnapshot after(state);
        after.status_message = before.status_message;
        EXPECT_EQ(after, before) << name;
    }
    // Without this count the test would pass having opened nothing.
    EXPECT_GT(corrupt, 0) << "the suite's corrupt files were not found";
}

TEST_F(OpenImage, UnreadableFileGivesThePermissionError) {
    if (running_as_root()) GTEST_SKIP() << "permissions do not stop root";
    const fs::path path = dir / "locked.png";
    // The file must be written before its permissions are taken away, or the write itself would be
    // refused.
    write_suite_file(path, "basn2c08.png");
    ::chmod(path.c_str(), 0);
    start_editing(fixture("basn2c08.png"));
    const StateSnapshot before(state);
    const std::string err = open_capturing_stderr(path);
    EXPECT_EQ(state.status_message, std::string(kFailurePrefix) + std::strerror(EACCES));
    EXPECT_EQ(err, std::string(kStderrPrefix) + std::strerror(EACCES) + "\n");
    StateSnapshot after(state);
    after.status_message = before.status_message;
    EXPECT_EQ(after, before);
}

TEST_F(OpenImage, FailureBeforeAnyPictureLeavesTheStateEmpty) {
    // No picture has been opened yet, so this covers a failure with nothing to fall back on: no
    // half-built document may remain.
    const StateSnapshot before(state);
    open_capturing_stderr(dir / "nothing-here.png");
    EXPECT_FALSE(state.document.source_image);
    EXPECT_FALSE(state.document.edit_layer);
    EXPECT_TRUE(state.document.history.empty());
    StateSnapshot after(state);
    after.status_message = before.status_message;
    EXPECT_EQ(after, before);
}

TEST_F(OpenImage, SuccessAfterAFailureClearsTheMessage) {
    open_capturing_stderr(dir / "nothing-here.png");
    // Makes sure there is a message to clear before the second open is tried.
    ASSERT_TRUE(state.status_message);
    open_capturing_stderr(fixture("basn0g08.png"));
    EXPECT_FALSE(state.status_message);
    EXPECT_EQ(state.file.file_name, "basn0g08.png");
}

TEST(OpenImageFile, OpensWithoutTheDialog) {
    AppState state;
    // Takes the path directly, yet must fill in the file name and the metadata just as an open
    // through the dialog does.
    open_image_file(state, fixture("cdfn2c08.png"));
    ASSERT_TRUE(state.document.source_image);
    EXPECT_EQ(state.file.file_name, "cdfn2c08.png");
    EXPECT_EQ(chunk_types(state.file.metadata.png_chunks),
              (std::vector<std::string>{"gAMA", "pHYs"}));
}

}  // namespace
}  // namespace pixveil
