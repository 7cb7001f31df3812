// Saving pictures: the dialog's proposal, the format by extension, the carried PNG chunks,
// the status line, and saves that fail without harming what was on disk.
#include "fileio/save_image.h"

#include <fnmatch.h>
#include <grp.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editing/history.h"
#include "editing/layers.h"
#include "file_io_test_support.h"
#include "fileio/exif_thumbnail.h"
#include "fileio/image_codec.h"
#include "fileio/open_image.h"
#include "fileio/png_metadata.h"
#include "scripted_file_dialog.h"
#include "shell/app_state.h"
#include "shell/file_actions.h"
#include "support/png_text_chunks.h"
#include "ui/interface_texts.h"

namespace pixveil {
namespace {

using namespace pixveil::test;

constexpr std::string_view kSavedPrefix = "保存しました: ";
constexpr std::string_view kFailedPrefix = "保存に失敗しました: ";
constexpr std::string_view kSavedInPlacePrefix =
    "保存しました (フォルダに書き込めないため、ファイルに直接上書きしました): ";
constexpr std::string_view kSavedIntoLinkedFilePrefix =
    "保存しました (ハードリンクの他の名前にも反映するため、ファイルに直接上書きしました): ";

// The chunk types of a PNG stream in order, read independently of the code under test.
std::vector<std::string> png_chunk_types(const Bytes& png) {
    std::vector<std::string> types;
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const size_t n = (size_t(png[pos]) << 24) | (size_t(png[pos + 1]) << 16) |
                         (size_t(png[pos + 2]) << 8) | png[pos + 3];
        types.emplace_back(png.begin() + pos + 4, png.begin() + pos + 8);
        pos += 12 + n;
    }
    return types;
}

// Types with runs of image data chunks folded into one "IDAT".
std::vector<std::string> folded(std::vector<std::string> types) {
    types.erase(std::unique(types.begin(), types.end(),
                            [](const std::string& a, const std::string& b) {
                                return a == "IDAT" && b == "IDAT";
                            }),
                types.end());
    return types;
}

bool starts_with(const Bytes& bytes, const Bytes& prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool contains_text(const Bytes& bytes, std::string_view text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The original photo next to the chosen name, to prove that a failed save leaves it intact.
struct Original {
    fs::path path;
    Bytes bytes;
};

Original place_original(const fs::path& dir) {
    Original o{dir / "photo.png", read_bytes(fixture("basn2c08.png"))};
    write_bytes(o.path, o.bytes);
    return o;
}

class SaveImage : public testing::Test {
  protected:
    void SetUp() override { dir = scratch_directory(); }

    // Opens `file` and marks a few pixels in the edit layer, as a stroke would.
    void open_and_edit(const fs::path& file) {
        open_image_file(state, file);
        ASSERT_TRUE(state.document.source_image) << state.status_message.value_or("");
        for (size_t i = 0; i < 8; ++i) {
            const uint32_t w = state.document.edit_layer->width();
            uint8_t* p =
                state.document.edit_layer->writable_pixel(uint32_t(i) % w, uint32_t(i) / w);
            p[0] = 10;
            p[1] = 20;
            p[2] = 30;
            p[3] = 255;
        }
        state.document.edit_generation++;
        push_history(state.document);
    }

    // Saves through the dialog answering `path`.
    void save_as(const fs::path& path) {
        dialogs.save_answers.push_back(path);
        save_image(state, dialogs);
    }

    RgbaImage composed() const {
        const RgbaImage layer = state.document.edit_layer->to_image();
        return compose_layers(*state.document.source_image, &layer);
    }

    fs::path dir;
    AppState state;
    ScriptedFileDialog dialogs;
};

TEST_F(SaveImage, WithoutAPictureNoDialogIsShown) {
    save_image(state, dialogs);
    EXPECT_EQ(state.status_message, "画像が開かれていません");
    EXPECT_TRUE(dialogs.save_requests.empty());
}

TEST_F(SaveImage, DialogGetsTheFiltersTheNameAndTheDirectory) {
    open_and_edit(fixture("basn2c08.png"));
    dialogs.save_answers.push_back(std::nullopt);
    const StateSnapshot before(state);
    save_image(state, dialogs);
    ASSERT_EQ(dialogs.save_requests.size(), 1u);
    const SaveDialogOptions& asked = dialogs.save_requests[0];
    ASSERT_EQ(asked.filters.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"JPG 画像", "jpg"}, {"JPEG 画像", "jpeg"}, {"PNG 画像", "png"}, {"WebP 画像", "webp"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(asked.filters[i].name, expected[i].first);
        EXPECT_EQ(asked.filters[i].extension, expected[i].second);
    }
    EXPECT_EQ(asked.default_name, "basn2c08.png");
    EXPECT_EQ(asked.start_directory, fixture("basn2c08.png").parent_path());
    EXPECT_EQ(asked.selected_filter, 2u) << "the proposed .png shows the PNG files";
    // Cancelled: nothing changed, nothing reported.
    EXPECT_EQ(StateSnapshot(state), before);
}

TEST_F(SaveImage, DefaultNameAndStartDirectoryFollowTheCurrentFile) {
    struct Case {
        const char* rule;
        std::optional<std::string> file_name, file_path;
        std::string default_name;
        std::optional<fs::path> start_directory;
    };
    const std::vector<Case> cases = {
        {"no file yet", std::nullopt, std::nullopt, "mosaic.png", std::nullopt},
        {"a blank name is not usable", "   ", "/photos/   ", "mosaic.png", "/photos"},
        {"tabs and an ideographic space are white space too", "\t\u3000", "/p/x", "mosaic.png",
         "/p"},
        {"a usable name is used untrimmed", " cat .jpg ", "/photos/ cat .jpg ", " cat .jpg ",
         "/photos"},
        {"a bare file name has no directory", "cat.jpg", "cat.jpg", "cat.jpg", std::nullopt},
        {"a file in the root starts in the root", "cat.jpg", "/cat.jpg", "cat.jpg", "/"},
        {"a name that is absent (not Unicode) gives the default", std::nullopt,
         "/photos/\xEF\xBF\xBD.png", "mosaic.png", "/photos"},
    };
    open_and_edit(fixture("basn2c08.png"));
    for (const Case& c : cases) {
        state.file.file_name = c.file_name;
        state.file.file_path = c.file_path;
        dialogs.save_requests.clear();
        save_image(state, dialogs);  // no answer scripted: cancelled
        ASSERT_EQ(dialogs.save_requests.size(), 1u) << c.rule;
        EXPECT_EQ(dialogs.save_requests[0].default_name, c.default_name) << c.rule;
        EXPECT_EQ(dialogs.save_requests[0].start_directory, c.start_directory) << c.rule;
    }
}

TEST(SaveDialogFilter, IsTheOneOfTheProposedNamesExtension) {
    const std::vector<FileFilter> filters = {
        {"JPG 画像", "jpg"}, {"JPEG 画像", "jpeg"}, {"PNG 画像", "png"}, {"WebP 画像", "webp"}};
    struct Case {
        const char* name;
        std::optional<size_t> expected;
    };
    const Case cases[] = {
        {"mosaic.png", 2},             // the default name shows the PNG files
        {"cat.jpg", 0},                // "jpg" and "jpeg" are filters of their own
        {"cat.jpeg", 1},               //
        {"Photo.JPG", 0},              // the comparison ignores ASCII case
        {"a.b.WebP", 3},               // only the last extension counts
        {"写真.png", 2},               // a Japanese name is no different
        {"scan.tiff", std::nullopt},   // no filter for it: the dialog's own choice
        {"png", std::nullopt},         // no extension at all
        {".png", std::nullopt},        // a leading dot starts a hidden name, not an extension
        {"cat.", std::nullopt},        // an empty extension matches nothing
        {" cat .jpg ", std::nullopt},  // the untrimmed name ends in "jpg ", which is no filter
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filter_for_name(filters, c.name), c.expected) << c.name;
    }
}

TEST(SaveDialogFilter, PatternShowsFilesOfTheExtensionInAnyCase) {
    EXPECT_EQ(filter_pattern("jpg"), "*.[jJ][pP][gG]");
    EXPECT_EQ(filter_pattern("WebP"), "*.[Ww][eE][bB][Pp]");
    EXPECT_EQ(filter_pattern("j2k"), "*.[jJ]2[kK]");  // digits stand as they are
    // What the pattern matches, by the shell's own rules (fnmatch, as GTK's filters use).
    for (const char* name : {"cat.jpg", "cat.JPG", "cat.Jpg", "写真.jPg"})
        EXPECT_EQ(fnmatch(filter_pattern("jpg").c_str(), name, 0), 0) << name;
    for (const char* name : {"cat.jpeg", "cat.png", "jpg", "cat.jpg.txt"})
        EXPECT_NE(fnmatch(filter_pattern("jpg").c_str(), name, 0), 0) << name;
}

TEST_F(SaveImage, SuccessfulSaveMakesTheWrittenFileCurrent) {
    open_and_edit(fixture("basn2c08.png"));
    const StateSnapshot before(state);
    save_as(dir / "cat-mosaic.png");
    EXPECT_EQ(state.status_message, std::string(kSavedPrefix) + (dir / "cat-mosaic.png").string());
    EXPECT_EQ(state.file.file_name, "cat-mosaic.png");
    EXPECT_EQ(state.file.file_path, (dir / "cat-mosaic.png").string());
    // Layers, history, metadata and the view are untouched.
    StateSnapshot after(state);
    after.status_message = before.status_message;
    after.file_name = before.file_name;
    after.file_path = before.file_path;
    EXPECT_EQ(after, before);

    // The next dialog proposes that file in its directory.
    save_image(state, dialogs);
    ASSERT_FALSE(dialogs.save_requests.empty()) << "the save dialog was not shown";
    EXPECT_EQ(dialogs.save_requests.back().default_name, "cat-mosaic.png");
    EXPECT_EQ(dialogs.save_requests.back().start_directory, dir);
}

// A JPEG saved from a JPEG keeps the file's data outside the mask, and the status line says
// so; the opened file serves only the picture it was opened with.
TEST_F(SaveImage, AJpegKeepsItsOwnDataOnlyForThePictureItWasOpenedWith) {
    RgbaImage picture = make_blank_image(80, 48);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = i % 4 == 3 ? 255 : uint8_t(i * 7 / 5);
    Bytes jpeg;
    std::string error;
    ASSERT_TRUE(encode_image(picture, "jpg", jpeg, error)) << error;
    write_bytes(dir / "photo.jpg", jpeg);
    const std::string kept = " (JPEG のマスク外は元のまま保ちました)";

    open_and_edit(dir / "photo.jpg");
    save_as(dir / "masked.jpg");
    EXPECT_EQ(state.status_message,
              std::string(kSavedPrefix) + (dir / "masked.jpg").string() + kept);
    save_as(dir / "masked.png");
    EXPECT_EQ(state.status_message, std::string(kSavedPrefix) + (dir / "masked.png").string());

    // Another picture of the same size in the same document: the file is not its source.
    ASSERT_TRUE(open_picture(state.document, picture));
    save_as(dir / "other.jpg");
    EXPECT_EQ(state.status_message, std::string(kSavedPrefix) + (dir / "other.jpg").string());
}

TEST_F(SaveImage, NameWithoutExtensionBecomesPng) {
    open_and_edit(fixture("basn2c08.png"));
    struct Case {
        const char* rule;
        std::string chosen, written;
    };
    const std::vector<Case> cases = {
        {"no dot at all", "result", "result.png"},
        {"only a leading dot", ".hidden", ".hidden.png"},
        {"a dot in the directory does not count", "in.dir/plain", "in.dir/plain.png"},
    };
    fs::create_directory(dir / "in.dir");
    for (const Case& c : cases) {
        save_as(dir / c.chosen);
        const fs::path written = dir / c.written;
        EXPECT_EQ(state.status_message, std::string(kSavedPrefix) + written.string()) << c.rule;
        EXPECT_TRUE(starts_with(read_bytes(written), {0x89, 'P', 'N', 'G'})) << c.rule;
        EXPECT_FALSE(fs::exists(dir / c.chosen)) << c.rule;
    }
}

TEST_F(SaveImage, FormatFollowsTheExtensionWhateverItsCase) {
    open_and_edit(fixture("ctzn0g04.png"));  // a PNG with text chunks
    struct Case {
        const char* name;
        Bytes magic;
    };
    const std::vector<Case> cases = {
        {"out.jpg", {0xFF, 0xD8, 0xFF}},
        {"OUT2.JPG", {0xFF, 0xD8, 0xFF}},
        {"out.jpeg", {0xFF, 0xD8, 0xFF}},
        {"out.webp", {'R', 'I', 'F', 'F'}},
        {"out.WebP", {'R', 'I', 'F', 'F'}},
        {"out.PNG", {0x89, 'P', 'N', 'G'}},
        {"out.bmp", {'B', 'M'}},
    };
    for (const Case& c : cases) {
        save_as(dir / c.name);
        // The status line says that the text chunks stayed behind.
        EXPECT_EQ(state.status_message, std::string(kSavedPrefix) + (dir / c.name).string() +
                                            text::kMetadataRemovedSuffix);
        const Bytes written = read_bytes(dir / c.name);
        EXPECT_TRUE(starts_with(written, c.magic)) << c.name;
        // The suite file's text keyword "Title" shows its chunks.
        EXPECT_FALSE(contains_text(written, "Title")) << c.name;
    }
    // Kept on purpose, only PNG output receives the chunks, and nothing is said removed.
    state.keep_metadata = true;
    save_as(dir / "kept.png");
    EXPECT_EQ(state.status_message, std::string(kSavedPrefix) + (dir / "kept.png").string());
    EXPECT_TRUE(contains_text(read_bytes(dir / "kept.png"), "Title"));
    save_as(dir / "kept.jpg");
    EXPECT_FALSE(contains_text(read_bytes(dir / "kept.jpg"), "Title"));
}

TEST_F(SaveImage, PngCarriesTheOpenedChunksBeforeTheImageDataWhenTheMetadataIsKept) {
    open_and_edit(fixture("ctzn0g04.png"));
    state.keep_metadata = true;
    const std::vector<Bytes> stored = state.file.metadata.png_chunks;
    save_as(dir / "out.png");
    const Bytes written = read_bytes(dir / "out.png");
    EXPECT_EQ(folded(png_chunk_types(written)),
              (std::vector<std::string>{"IHDR", "gAMA", "tEXt", "tEXt", "zTXt", "zTXt", "zTXt",
                                        "zTXt", "IDAT", "IEND"}));
    // Byte for byte what the opened file held, right after the 25-byte signature and header.
    Bytes joined;
    for (const Bytes& c : stored)
        joined.insert(joined.end(), c.begin(), c.end());
    EXPECT_TRUE(std::equal(joined.begin(), joined.end(), written.begin() + 33));
    // The pixels are the composed picture.
    std::string error;
    const std::optional<RgbaImage> decoded = decode_image(written, "png", error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(*decoded, composed());
    EXPECT_EQ(state.file.metadata.png_chunks, stored) << "saving never changes the stored chunks";
}

TEST_F(SaveImage, TextThatCarriesAThumbnailIsCleanedOrLeftOutNeverCarriedUnread) {
    const std::string thumbnail = "/9j/4AAQSkZJRgABAgEASABIAAD/7QAsUGhvdG9zaG9w";
    const std::string xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "xmlns:xmpGImg=\"http://ns.adobe.com/xap/1.0/g/img/\"><xmpGImg:image>" +
        thumbnail + "</xmpGImg:image></rdf:Description></rdf:RDF></x:xmpmeta>";
    // Compressed XMP with bytes after its complete stream, which libpng reads past.
    const Bytes packed = text_chunk(PngText::zTXt, "XML:com.adobe.xmp", xmp);
    Bytes data(packed.begin() + 8, packed.end() - 4);
    data.insert(data.end(), {0, 1, 2, 3});
    const Bytes trailing = make_png_chunk("zTXt", data);
    // XMP that no reader here can check, and a comment whose zlib data is damaged.
    const Bytes doctype = text_chunk(PngText::iTXtPlain, "XML:com.adobe.xmp", "<!DOCTYPE x>" + xmp);
    const Bytes comment = [] {
        Bytes c = text_chunk(PngText::zTXt, "Comment", std::string(200, 'c'));
        c[c.size() - 10] ^= 0x55;
        return make_png_chunk("zTXt", Bytes(c.begin() + 8, c.end() - 4));
    }();

    const Bytes base = read_bytes(fixture("basn2c08.png"));
    Bytes input(base.begin(), base.begin() + 33);  // signature and IHDR
    for (const Bytes* c : {&trailing, &doctype, &comment})
        input.insert(input.end(), c->begin(), c->end());
    input.insert(input.end(), base.begin() + 33, base.end());
    write_bytes(dir / "in.png", input);
    open_and_edit(dir / "in.png");
    state.keep_metadata = true;
    // The picture's own gAMA chunk follows the three.
    ASSERT_EQ(state.file.metadata.png_chunks.size(), 4u);
    ASSERT_EQ(std::vector<Bytes>(state.file.metadata.png_chunks.begin(),
                                 state.file.metadata.png_chunks.begin() + 3),
              (std::vector<Bytes>{trailing, doctype, comment}));
    save_as(dir / "out.png");

    const Bytes written = read_bytes(dir / "out.png");
    EXPECT_FALSE(contains_text(written, thumbnail));
    // The XMP without its thumbnail and without the extra bytes, the comment as it came; the
    // unreadable XMP is not there.
    const std::vector<Bytes> carried = capture_png_metadata(written);
    ASSERT_EQ(carried.size(), 3u);
    EXPECT_EQ(carried[1], comment);
    EXPECT_EQ(carried[2], state.file.metadata.png_chunks[3]);
    const Bytes cleaned(carried[0].begin() + 8, carried[0].end() - 4);
    const Bytes header = Bytes(data.begin(), data.begin() + 19);  // keyword, zero, method
    ASSERT_TRUE(starts_with(cleaned, header));
    Bytes text(4096);
    uLongf size = uLongf(text.size());
    uLong consumed = uLong(cleaned.size() - header.size());
    ASSERT_EQ(uncompress2(text.data(), &size, cleaned.data() + header.size(), &consumed), Z_OK);
    EXPECT_EQ(consumed, cleaned.size() - header.size()) << "nothing after the stream";
    text.resize(size);
    EXPECT_FALSE(contains_text(text, thumbnail));
    EXPECT_TRUE(contains_text(text, "<rdf:Description"));
}

TEST_F(SaveImage, PngWithoutChunksIsThePlainEncoderOutput) {
    open_and_edit(fixture("f00n0g08.png"));
    ASSERT_TRUE(state.file.metadata.png_chunks.empty());
    save_as(dir / "plain.png");
    Bytes expected;
    std::string error;
    ASSERT_TRUE(encode_image(composed(), "png", expected, error)) << error;
    EXPECT_EQ(read_bytes(dir / "plain.png"), expected);
}

TEST_F(SaveImage, ExifThumbnailOfTheUneditedPictureIsNotWrittenWhenTheMetadataIsKept) {
    open_and_edit(fixture("exif2c08.png"));
    state.keep_metadata = true;
    save_as(dir / "out.png");
    const Bytes written = read_bytes(dir / "out.png");
    const std::vector<Bytes> carried = capture_png_metadata(written);
    ASSERT_EQ(carried.size(), 1u);
    const Bytes& exif = carried[0];
    const Bytes data(exif.begin() + 8, exif.end() - 4);
    EXPECT_LT(data.size(), 978u) << "the 663-byte thumbnail is gone";
    EXPECT_FALSE(contains_text(written, "\xFF\xD8\xFF")) << "no JPEG stream left in the file";
    EXPECT_EQ(exif_without_thumbnail(data), data) << "nothing left to strip";
    // Its length and CRC fit the new data.
    EXPECT_EQ(exif, make_png_chunk("eXIf", data));
}

// A picture of noise whose alpha runs through 0, partial values and 255, so that any colour
// written from under alpha 0 shows at once.
RgbaImage noise_with_hidden_colour(uint32_t width, uint32_t height) {
    RgbaImage picture = make_blank_image(width, height);
    uint32_t seed = 7;
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            seed = seed * 1664525u + 1013904223u;
            picture.pixels[i + c] = uint8_t(seed >> 24);
        }
        const uint8_t alphas[] = {0, 0, 255, 128, 1, 254};
        picture.pixels[i + 3] = alphas[(i / 4) % 6];
    }
    return picture;
}

TEST_F(SaveImage, NoColourFromUnderTransparencyReachesAFile) {
    const RgbaImage source = noise_with_hidden_colour(18, 12);
    ASSERT_TRUE(install_picture(state, source));

    // What each pixel must become, worked out here: zero colour under alpha 0 where the format
    // keeps alpha, and composed over white where it drops it.
    RgbaImage kept = source, over_white = source;
    for (size_t i = 0; i < source.pixels.size(); i += 4) {
        const int a = source.pixels[i + 3];
        for (size_t c = 0; c < 3; ++c) {
            if (a == 0) kept.pixels[i + c] = 0;
            const double v = source.pixels[i + c] * a / 255.0 + 255.0 * (255 - a) / 255.0;
            over_white.pixels[i + c] = uint8_t(v + 0.5);  // never exactly half way: /255
        }
        over_white.pixels[i + 3] = 255;
    }

    // Every lossless format, exactly.
    const std::pair<const char*, const RgbaImage*> cases[] = {
        {"out.png", &kept}, {"out.webp", &kept}, {"out.tga", &kept},       {"out.tif", &kept},
        {"out.qoi", &kept}, {"out.pam", &kept},  {"out.ppm", &over_white},
    };
    for (const auto& [name, expected] : cases) {
        save_as(dir / name);
        std::string error;
        const std::optional<RgbaImage> decoded = decode_image(
            read_bytes(dir / name), fs::path(name).extension().string().substr(1), error);
        ASSERT_TRUE(decoded) << name << ": " << error;
        EXPECT_EQ(*decoded, *expected) << name;
    }

    // Fully hidden colour only, where a lossy format's error cannot mask it: a picture that is
    // transparent everywhere comes out black and clear, or white.
    for (size_t i = 0; i < state.document.source_image->pixels.size(); i += 4)
        state.document.source_image->pixels[i + 3] = 0;
    const std::pair<const char*, int> blank[] = {
        {"clear.png", 0},   {"clear.bmp", 0},   {"clear.jpg", 255},
        {"clear.pgm", 255}, {"clear.pbm", 255}, {"clear.ppm", 255},
    };
    for (const auto& [name, colour] : blank) {
        save_as(dir / name);
        std::string error;
        const std::optional<RgbaImage> decoded = decode_image(
            read_bytes(dir / name), fs::path(name).extension().string().substr(1), error);
        ASSERT_TRUE(decoded) << name << ": " << error;
        for (size_t i = 0; i < decoded->pixels.size(); i += 4) {
            for (size_t c = 0; c < 3; ++c)
                ASSERT_NEAR(decoded->pixels[i + c], colour, 2) << name << " byte " << i + c;
        }
    }
}

TEST_F(SaveImage, AnOpaquePhotoIsWrittenExactlyAsEncoded) {
    // Composing over white changes nothing where nothing is transparent.
    open_and_edit(fixture("basn2c08.png"));
    for (const char* extension : {"jpg", "ppm", "webp"}) {
        const fs::path path = dir / (std::string("photo.") + extension);
        save_as(path);
        Bytes expected;
        std::string error;
        ASSERT_TRUE(encode_image(composed(), extension, expected, error)) << error;
        EXPECT_EQ(read_bytes(path), expected) << extension;
    }
}

TEST_F(SaveImage, SavingTwiceWritesTheSamePictureAndLeavesTheHistoryAlone) {
    open_and_edit(fixture("basn2c08.png"));
    const StateSnapshot before(state);
    save_as(dir / "a.png");
    save_as(dir / "b.png");
    EXPECT_EQ(read_bytes(dir / "a.png"), read_bytes(dir / "b.png"));
    const StateSnapshot after(state);
    EXPECT_EQ(after.history, before.history);
    EXPECT_EQ(after.history_index, before.history_index);
    EXPECT_EQ(after.edit_layer, before.edit_layer);
    EXPECT_EQ(after.edit_generation, before.edit_generation);
}

TEST_F(SaveImage, PathThatIsNotUnicodeIsWrittenAndKeptWithReplacementAndShownEscaped) {
    open_and_edit(fixture("basn2c08.png"));
    save_as(dir / "out\xFF.png");
    EXPECT_TRUE(fs::exists(dir / "out\xFF.png"));
    EXPECT_FALSE(state.file.file_name);
    EXPECT_EQ(state.file.file_path, dir.string() + "/out\xEF\xBF\xBD.png");
    EXPECT_EQ(state.status_message, std::string(kSavedPrefix) + dir.string() + "/out\\xff.png");
}

TEST_F(SaveImage, ControlCharactersOfTheSavedNameAreShownEscaped) {
    // The name is the user's and stays as it is for the next save; the status line shows it
    // without letting it drive a terminal or forge a line.
    open_and_edit(fixture("basn2c08.png"));
    const std::string name = "out\x1B]0;owned\x07\n\xC2\x9B.png";
    save_as(dir / name);
    EXPECT_TRUE(fs::exists(dir / name));
    EXPECT_EQ(state.file.file_name, name);
    EXPECT_EQ(state.status_message,
              std::string(kSavedPrefix) + dir.string() + "/out\\x1b]0;owned\\x07\\x0a\\u009b.png");
}

// ---- Failures

// The user "nobody", whom the permission checks bind when this test runs as root.
constexpr uid_t kUnprivilegedId = 65534;

// Runs `work` in a child process under an unprivileged user (nobody, when this process is
// root; this process's own user otherwise) and returns what it returned; nothing when the
// child could not drop its privileges.
std::optional<std::string> run_unprivileged(const std::function<std::string()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                                 ::setuid(kUnprivilegedId) != 0)) {
            ::_exit(77);
        }
        const std::string result = work();
        const bool sent =
            ::write(channel[1], result.data(), result.size()) == ssize_t(result.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, size_t(got));
    }
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return result;
}

TEST_F(SaveImage, FailedWriteReportsAndKeepsTheCurrentFile) {
    open_and_edit(fixture("basn2c08.png"));
    fs::create_directory(dir / "taken.png");
    struct Case {
        const char* rule;
        fs::path path;
        std::string description;  // exact, or empty for any
    };
    const std::vector<Case> cases = {
        {"an unknown extension", dir / "notes.txt", ""},
        {"an empty extension (a name ending in a dot)", dir / "name.", ""},
        {"a read-only format", dir / "out.gif", ""},
        {"a missing directory", dir / "no" / "such" / "out.png", std::strerror(ENOENT)},
        {"a directory in the way", dir / "taken.png", std::strerror(EISDIR)},
        {"an extension that is not Unicode", dir / "out.p\xFFg", ""},
    };
    for (const Case& c : cases) {
        const StateSnapshot before(state);
        save_as(c.path);
        ASSERT_TRUE(state.status_message) << c.rule;
        const std::string& status = *state.status_message;
        ASSERT_EQ(status.rfind(kFailedPrefix, 0), 0u) << c.rule << ": " << status;
        EXPECT_GT(status.size(), kFailedPrefix.size()) << c.rule;
        if (!c.description.empty()) {
            EXPECT_EQ(status, std::string(kFailedPrefix) + c.description) << c.rule;
        }
        StateSnapshot after(state);
        after.status_message = before.status_message;
        EXPECT_EQ(after, before) << c.rule;
    }
    // Nothing was left behind: no output, no temporary file.
    EXPECT_EQ(other_entries(dir, {"taken.png"}), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(dir / "taken.png"));
}

TEST_F(SaveImage, ReplacingAFileKeepsItsPermissionsAndSwapsItWhole) {
    open_and_edit(fixture("basn2c08.png"));
    const fs::path target = dir / "photo.png";
    write_bytes(target, Bytes(5000, 0x42));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    struct stat old_info {};
    ASSERT_EQ(::stat(target.c_str(), &old_info), 0);

    save_as(target);
    EXPECT_EQ(state.status_message, std::string(kSavedPrefix) + target.string());
    EXPECT_EQ(permission_bits(target), 0640u);
    const Bytes written = read_bytes(target);
    EXPECT_TRUE(starts_with(written, {0x89, 'P', 'N', 'G'}));
    // A new file was renamed into place, rather than the old one rewritten in place.
    struct stat new_info {};
    ASSERT_EQ(::stat(target.c_str(), &new_info), 0);
    EXPECT_NE(new_info.st_ino, old_info.st_ino);
    EXPECT_EQ(other_entries(dir, {"photo.png"}), std::vector<std::string>{});
}

TEST_F(SaveImage, SavingOverTheOpenedFileMasksEveryNameOfIt) {
    // The opened photo has a second name (a hard link); saving over it must not leave that
    // name showing the unedited picture.
    const Original original = place_original(dir);
    fs::create_hard_link(original.path, dir / "also.png");
    open_and_edit(original.path);
    save_as(original.path);
    EXPECT_EQ(state.status_message,
              std::string(kSavedIntoLinkedFilePrefix) + original.path.string());
    std::string error;
    for (const char* name : {"photo.png", "also.png"}) {
        const Bytes written = read_bytes(dir / name);
        const std::optional<RgbaImage> decoded = decode_image(written, "png", error);
        ASSERT_TRUE(decoded) << name << ": " << error;
        EXPECT_EQ(decoded->pixels, composed().pixels) << name;
    }
    EXPECT_EQ(other_entries(dir, {"photo.png", "also.png"}), std::vector<std::string>{});
    EXPECT_FALSE(has_unsaved_edits(state.document));
}

TEST_F(SaveImage, ReadOnlyFileIsNotReplaced) {
    open_and_edit(fixture("basn2c08.png"));
    const Original original = place_original(dir);
    ASSERT_EQ(::chmod(original.path.c_str(), 0444), 0);
    if (running_as_root()) {
        // The folder and the file belong to the user who saves, as in a home folder.
        ASSERT_EQ(::chown(dir.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
        ASSERT_EQ(::chown(original.path.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    }
    const std::optional<std::string> status = run_unprivileged([&] {
        save_as(original.path);
        return state.status_message.value_or("");
    });
    if (!status) GTEST_SKIP() << "cannot run a child process as an unprivileged user";
    EXPECT_EQ(*status, std::string(kFailedPrefix) + std::strerror(EACCES));
    EXPECT_EQ(read_bytes(original.path), original.bytes);
    EXPECT_EQ(permission_bits(original.path), 0444u);
    EXPECT_EQ(other_entries(dir, {"photo.png"}), std::vector<std::string>{});
}

TEST_F(SaveImage, NewFileGetsTheUsualModeUnderTheUmask) {
    open_and_edit(fixture("basn2c08.png"));
    const mode_t old_mask = ::umask(027);
    save_as(dir / "new.png");
    ::umask(old_mask);
    EXPECT_EQ(permission_bits(dir / "new.png"), 0640u);
}

TEST_F(SaveImage, SymbolicLinkIsFollowedAndStays) {
    open_and_edit(fixture("basn2c08.png"));
    fs::create_directory(dir / "real");
    write_bytes(dir / "real" / "photo.png", Bytes(10, 1));
    fs::create_symlink("real/photo.png", dir / "link.png");
    save_as(dir / "link.png");
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_TRUE(starts_with(read_bytes(dir / "real" / "photo.png"), {0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(other_entries(dir / "real", {"photo.png"}), std::vector<std::string>{});
}

TEST_F(SaveImage, DanglingLinkCreatesTheFileItNamesOnlyWhereItsFolderExists) {
    open_and_edit(fixture("basn2c08.png"));
    struct Case {
        const char* rule;
        std::vector<std::pair<std::string, std::string>> links;  // link name, what it names
        std::optional<std::string> created;  // the file that must now hold the picture
        std::string failure;                 // part of the description when refused
    };
    const std::vector<Case> cases = {
        {"a link to a missing file in an existing folder",
         {{"a.png", "real/new.png"}},
         "real/new.png",
         ""},
        {"an absolute link", {{"b.png", (dir / "real" / "abs.png").string()}}, "real/abs.png", ""},
        {"a chain of links ends in the missing file",
         {{"c.png", "c2.png"}, {"c2.png", "real/c.png"}},
         "real/c.png",
         ""},
        {"a link into a missing folder is refused",
         {{"d.png", "gone/d.png"}},
         std::nullopt,
         "does not exist: "},
        {"links that point at each other are refused",
         {{"e.png", "f.png"}, {"f.png", "e.png"}},
         std::nullopt,
         std::strerror(ELOOP)},
    };
    fs::create_directory(dir / "real");
    for (const Case& c : cases) {
        for (const auto& [name, points_to] : c.links)
            fs::create_symlink(points_to, dir / name);
        const fs::path link = dir / c.links.front().first;
        const StateSnapshot before(state);
        save_as(link);
        for (const auto& link_entry : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir / link_entry.first)) << c.rule << ": the link stays";
        }
        if (c.created) {
            EXPECT_EQ(state.status_message, std::string(kSavedPrefix) + link.string()) << c.rule;
            EXPECT_TRUE(starts_with(read_bytes(dir / *c.created), {0x89, 'P', 'N', 'G'})) << c.rule;
        } else {
            ASSERT_TRUE(state.status_message) << c.rule;
            EXPECT_EQ(state.status_message->rfind(kFailedPrefix, 0), 0u) << c.rule;
            EXPECT_NE(state.status_message->find(c.failure), std::string::npos)
                << c.rule << ": " << *state.status_message;
            StateSnapshot after(state);
            after.status_message = before.status_message;
            EXPECT_EQ(after, before) << c.rule;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "gone"));
    EXPECT_EQ(other_entries(dir / "real", {"new.png", "abs.png", "c.png"}),
              std::vector<std::string>{});
}

// An access list giving user 1234 read access besides the owner, in the kernel's xattr form:
// a version word, then (tag, permissions, id) entries sorted by tag.
Bytes access_list_for_user_1234() {
    Bytes acl;
    const auto u16 = [&](uint16_t v) { acl.insert(acl.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    const auto u32 = [&](uint32_t v) {
        acl.insert(acl.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    u32(2);
    const struct {
        uint16_t tag, perm;
        uint32_t id;
    } entries[] = {{0x01, 6, 0xFFFFFFFF},
                   {0x02, 4, 1234},
                   {0x04, 4, 0xFFFFFFFF},
                   {0x10, 4, 0xFFFFFFFF},
                   {0x20, 0, 0xFFFFFFFF}};
    for (const auto& e : entries) {
        u16(e.tag);
        u16(e.perm);
        u32(e.id);
    }
    return acl;
}

std::optional<Bytes> attribute(const fs::path& path, const char* name) {
    Bytes value(4096);
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0) return std::nullopt;
    value.resize(size_t(size));
    return value;
}

TEST_F(SaveImage, ReplacingAFileKeepsItsExtendedAttributesAndAccessList) {
    open_and_edit(fixture("basn2c08.png"));
    const fs::path target = dir / "photo.png";
    write_bytes(target, Bytes(100, 0x42));
    const std::string comment = "taken at the lake";
    const Bytes acl = access_list_for_user_1234();
    if (::setxattr(target.c_str(), "user.comment", comment.data(), comment.size(), 0) != 0 ||
        ::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "this file system keeps no extended attributes or access lists";
    }
    const mode_t mode = permission_bits(target);  // the list's mask sets the group bits

    save_as(target);
    EXPECT_EQ(state.status_message, std::string(kSavedPrefix) + target.string());
    EXPECT_TRUE(starts_with(read_bytes(target), {0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(attribute(target, "user.comment"), Bytes(comment.begin(), comment.end()));
    EXPECT_EQ(attribute(target, "system.posix_acl_access"), acl);
    EXPECT_EQ(permission_bits(target), mode);
    EXPECT_EQ(other_entries(dir, {"photo.png"}), std::vector<std::string>{});
}

// A noisy picture whose PNG encoding is large.
void install_noisy_picture(AppState& state, uint32_t size) {
    RgbaImage picture = make_blank_image(size, size);
    uint32_t seed = 12345;
    for (uint8_t& b : picture.pixels) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 24);
    }
    ASSERT_TRUE(install_picture(state, std::move(picture)));
    state.file.file_name = "photo.png";
}

TEST_F(SaveImage, FileSizeLimitMidWriteLeavesTheOriginalIntact) {
    // The write fails part way through, as on a full disk; here through the file size limit,
    // which works for every user.
    const Original original = place_original(dir);
    install_noisy_picture(state, 256);
    const StateSnapshot before(state);

    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 16 * 1024;
    void (*old_handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    save_as(original.path);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(state.status_message, std::string(kFailedPrefix) + std::strerror(EFBIG));
    EXPECT_EQ(read_bytes(original.path), original.bytes);
    EXPECT_EQ(other_entries(dir, {"photo.png"}), std::vector<std::string>{});
    StateSnapshot after(state);
    after.status_message = before.status_message;
    EXPECT_EQ(after, before);
}

// A small tmpfs mounted for one test, when the process may mount (root in a container).
class ScratchMount {
  public:
    ScratchMount(const fs::path& at, const char* options) : at_(at) {
        fs::create_directories(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options) == 0;
    }
    ~ScratchMount() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool remount_read_only() {
        return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    fs::path at_;
    bool mounted_ = false;
};

TEST_F(SaveImage, FullFileSystemLeavesTheOriginalIntact) {
    ScratchMount disk(dir / "disk", "size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const Original original = place_original(dir / "disk");
    install_noisy_picture(state, 256);  // about 256 KiB of PNG, four times the disk

    save_as(original.path);
    EXPECT_EQ(state.status_message, std::string(kFailedPrefix) + std::strerror(ENOSPC));
    EXPECT_EQ(read_bytes(original.path), original.bytes);
    EXPECT_EQ(other_entries(dir / "disk", {"photo.png"}), std::vector<std::string>{});
}

TEST_F(SaveImage, ReadOnlyFileSystemLeavesTheOriginalIntact) {
    ScratchMount disk(dir / "locked", "size=1m");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const Original original = place_original(dir / "locked");
    ASSERT_TRUE(disk.remount_read_only());
    open_and_edit(fixture("basn2c08.png"));
    save_as(original.path);
    EXPECT_EQ(state.status_message, std::string(kFailedPrefix) + std::strerror(EROFS));
    EXPECT_EQ(read_bytes(original.path), original.bytes);
    EXPECT_EQ(state.file.file_path, fixture("basn2c08.png").string());
}

TEST_F(SaveImage, WritableFileInAFolderThatCannotBeChangedIsWrittenInPlace) {
    open_and_edit(fixture("basn2c08.png"));
    const Bytes expected_start = {0x89, 'P', 'N', 'G'};
    struct Case {
        const char* rule;
        mode_t folder_mode;
        bool file_of_another_user;  // owned by root, writable by all
    };
    const Case cases[] = {
        // No new file may be made in the folder: the temporary file cannot be created.
        {"a folder the user may not write", 0555, false},
        // Files may be made but only their owners may replace them: the rename is refused.
        {"a sticky folder, the file owned by someone else", 01777, true},
    };
    for (const Case& c : cases) {
        if (c.file_of_another_user && !running_as_root()) continue;  // cannot be set up
        const fs::path folder = dir / (c.file_of_another_user ? "sticky" : "locked");
        fs::create_directory(folder);
        const fs::path target = folder / "photo.png";
        write_bytes(target, Bytes(300000, 0x42));  // longer than the picture: it is cut short
        ASSERT_EQ(::chmod(target.c_str(), c.file_of_another_user ? 0666 : 0640), 0);
        if (running_as_root() && !c.file_of_another_user) {
            ASSERT_EQ(::chown(target.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(target.c_str(), &before), 0);

        const std::optional<std::string> status = run_unprivileged([&] {
            save_as(target);
            return state.status_message.value_or("");
        });
        ::chmod(folder.c_str(), 0755);
        if (!status) GTEST_SKIP() << "cannot run a child process as an unprivileged user";

        EXPECT_EQ(*status, std::string(kSavedInPlacePrefix) + target.string()) << c.rule;
        const Bytes written = read_bytes(target);
        EXPECT_TRUE(starts_with(written, expected_start)) << c.rule;
        // The old bytes are gone: the file ends where the PNG stream does.
        ASSERT_GT(written.size(), 12u) << c.rule;
        EXPECT_LT(written.size(), 300000u) << c.rule;
        EXPECT_EQ(std::string(written.end() - 8, written.end() - 4), "IEND") << c.rule;
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.rule << ": the same file, written in place";
        EXPECT_EQ(after.st_uid, before.st_uid) << c.rule;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.rule;
        EXPECT_EQ(other_entries(folder, {"photo.png"}), std::vector<std::string>{}) << c.rule;
    }
}

TEST_F(SaveImage, InPlaceWriteOnAFullDiskLeavesTheOriginalIntact) {
    // The space is reserved before the first byte of the old file is overwritten.
    ScratchMount disk(dir / "disk", "size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const Original original = place_original(dir / "disk");
    ASSERT_EQ(::chown(original.path.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    ASSERT_EQ(::chmod((dir / "disk").c_str(), 0555), 0);
    install_noisy_picture(state, 256);  // about 256 KiB of PNG, four times the disk
    const std::optional<std::string> status = run_unprivileged([&] {
        save_as(original.path);
        return state.status_message.value_or("");
    });
    if (!status) GTEST_SKIP() << "cannot run a child process as an unprivileged user";
    EXPECT_EQ(*status, std::string(kFailedPrefix) + std::strerror(ENOSPC));
    EXPECT_EQ(read_bytes(original.path), original.bytes);
    EXPECT_EQ(other_entries(dir / "disk", {"photo.png"}), std::vector<std::string>{});
}

TEST_F(SaveImage, InPlaceWriteBeyondTheFileSizeLimitLeavesTheOriginalIntact) {
    // The picture is larger than the process may write: found before the first byte.
    const fs::path folder = dir / "locked";
    fs::create_directory(folder);
    const Original original = place_original(folder);
    if (running_as_root()) {
        ASSERT_EQ(::chown(original.path.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    install_noisy_picture(state, 256);
    const std::optional<std::string> status = run_unprivileged([&] {
        struct rlimit small {};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 16 * 1024;
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        save_as(original.path);
        return state.status_message.value_or("");
    });
    ::chmod(folder.c_str(), 0755);
    if (!status) GTEST_SKIP() << "cannot run a child process as an unprivileged user";
    EXPECT_EQ(*status, std::string(kFailedPrefix) + std::strerror(EFBIG));
    EXPECT_EQ(read_bytes(original.path), original.bytes);
}

}  // namespace
}  // namespace pixveil
