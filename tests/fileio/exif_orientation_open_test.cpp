// Phone photos the right way up, through the real open and save: every orientation of every
// container opens upright, also one stated only in a PNG's text chunks, and a PNG saved from a
// turned picture is not turned again.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fileio/exif_orientation.h"
#include "fileio/image_codec.h"
#include "fileio/open_image.h"
#include "fileio/png_metadata.h"
#include "fileio/png_orientation.h"
#include "fileio/save_image.h"
#include "shell/app_state.h"
#include "shell/file_actions.h"
#include "support/png_text_chunks.h"
#include "support/scratch_directory.h"
#include "support/scripted_file_dialog.h"

namespace pixveil {
namespace {

using Bytes = std::vector<uint8_t>;
using test::hex_profile;
using test::PngText;
using test::text_chunk;

// The files are named after the tag value they carry, so blocks_6.png is the picture A B C / D E F
// stored unturned with Orientation 6.
const std::filesystem::path kFixtures =
    std::filesystem::path(PIXVEIL_TEST_SOURCE_DIR) / "fixtures" / "orientation";

// A file that can't be opened records a failure without stopping the test, and the caller gets an
// empty vector.
Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The fixtures hold 3 x 2 solid 8 x 8 blocks, stored A B C / D E F in these colours.
constexpr std::array<std::array<int, 3>, 6> kColours = {
    {{230, 30, 30}, {30, 200, 30}, {30, 30, 230}, {230, 230, 30}, {30, 220, 220}, {200, 30, 200}}};

// The block letters as a picture shows them, row by row, rows split by '/'; '?' for a block
// whose centre matches no colour within `tolerance`.
std::string shown_blocks(const RgbaImage& img, int tolerance) {
    std::string s;
    // A partial block at the right or bottom edge is dropped by the division, so a picture of the
    // wrong size can still give the right letters. Sizes need their own check where they matter.
    for (uint32_t by = 0; by < img.height / 8; ++by) {
        if (by > 0) s += '/';
        for (uint32_t bx = 0; bx < img.width / 8; ++bx) {
            // The sample is taken 4 pixels into each block, away from the edges where lossy
            // compression mixes neighbours. Block (1, 0) is read at pixel (12, 4).
            const uint8_t* p = &img.pixels[img.offset(bx * 8 + 4, by * 8 + 4)];
            char letter = '?';
            for (size_t i = 0; i < kColours.size(); ++i) {
                // Alpha has to be exactly 255 whatever the tolerance is, so a block that lost its
                // opacity shows as '?'.
                bool close = p[3] == 255;
                for (int c = 0; c < 3; ++c)
                    close = close && std::abs(p[c] - kColours[i][c]) <= tolerance;
                // No break is needed: any two of the colours differ by at least 170 in some
                // channel, so with the tolerances used here, 0 and 12, at most one letter can
                // match.
                if (close) letter = char('A' + i);
            }
            s += letter;
        }
    }
    return s;
}

// Index 0 of the table is a null placeholder, so that the tag value indexes its own layout. For 6,
// a clockwise quarter turn, the left column read upwards, D then A, becomes the top row "DA".
TEST(OpenUpright, EveryOrientationOfEveryContainerOpensUpright) {
    // What a viewer honouring the tag shows for the stored A B C / D E F.
    const char* shown[9] = {nullptr,    "ABC/DEF",  "CBA/FED",  "FED/CBA", "DEF/ABC",
                            "AD/BE/CF", "DA/EB/FC", "FC/EB/DA", "CF/BE/AD"};
    for (const char* ext : {"png", "jpg", "webp", "tif"}) {
        for (int o = 1; o <= 8; ++o) {
            const std::string name = "blocks_" + std::to_string(o) + "." + ext;
            AppState state;
            open_image_file(state, kFixtures / name);
            ASSERT_TRUE(state.document.source_image)
                << name << ": " << state.status_message.value_or("");
            const RgbaImage& img = *state.document.source_image;
            // Values 5 to 8 exchange the sides, so the stored 24 x 16 picture becomes 16 x 24.
            EXPECT_EQ(img.width, o >= 5 ? 16u : 24u) << name;
            EXPECT_EQ(img.height, o >= 5 ? 24u : 16u) << name;
            // The tolerance of 12 leaves room for the colour error of lossy files; the tests that
            // open only PNG use 0.
            EXPECT_EQ(shown_blocks(img, 12), shown[o]) << name;
            // The edit layer and the history follow the turned size.
            ASSERT_TRUE(state.document.edit_layer) << name;
            EXPECT_EQ(state.document.edit_layer->width(), img.width) << name;
            EXPECT_EQ(state.document.edit_layer->height(), img.height) << name;
        }
    }
}

TEST(OpenUpright, APngSavedFromATurnedPictureIsNotTurnedAgain) {
    const std::filesystem::path saved = test::scratch_directory() / "saved.png";

    AppState state;
    open_image_file(state, kFixtures / "blocks_6.png");
    ASSERT_TRUE(state.document.source_image) << state.status_message.value_or("");
    ASSERT_EQ(shown_blocks(*state.document.source_image, 0), "DA/EB/FC");
    // Without a carried chunk there would be no old orientation to reset, and the checks on the
    // saved file would prove nothing.
    ASSERT_FALSE(state.file.metadata.png_chunks.empty());  // the eXIf chunk is carried
    state.keep_metadata = true;                            // when the metadata is kept

    test::ScriptedFileDialog dialogs;
    // The answer has to be queued before save_image runs, since the scripted dialog stands in for
    // the user choosing a path.
    dialogs.save_answers.push_back(saved);
    save_image(state, dialogs);
    ASSERT_TRUE(std::filesystem::exists(saved)) << state.status_message.value_or("");

    // The carried Exif now says "as stored", and the stored pixels are the upright ones.
    const Bytes file = read_file(saved);
    // A file without the tag also reads as 1, so this value alone does not show that the Exif was
    // kept.
    EXPECT_EQ(find_exif_orientation(file, "png"), 1);
    EXPECT_NE(std::search(file.begin(), file.end(), std::begin("eXIf"), std::end("eXIf") - 1),
              file.end());
    std::string error;
    const std::optional<RgbaImage> decoded = decode_image(file, "png", error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(*decoded, *state.document.source_image);

    // Opening the saved file shows the same upright picture.
    AppState again;
    // This takes the same path that turned the fixture. Had the tag stayed 6, the 16 x 24 picture
    // would be turned again and come back as 24 x 16.
    open_image_file(again, saved);
    ASSERT_TRUE(again.document.source_image) << again.status_message.value_or("");
    EXPECT_EQ(*again.document.source_image, *state.document.source_image);
}

// A big-endian Exif block with only an Orientation entry.
Bytes exif_with_orientation(int o) {
    // The 8-byte header points to an IFD at offset 8 with one entry: tag 0x0112, type 3 (SHORT),
    // count 1. The value sits in the first two bytes of its four-byte field, so `o` is the second
    // of them; the last four zeros say that no further IFD follows.
    return {'M', 'M', 0, 42, 0, 0, 0,          8, 0, 1, 0x01, 0x12, 0,
            3,   0,   0, 0,  1, 0, uint8_t(o), 0, 0, 0, 0,    0,    0};
}

std::string xmp_attribute(int o) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
           "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"" +
           std::to_string(o) + "\"/></rdf:RDF></x:xmpmeta>";
}

TEST(OpenUpright, OrientationStatedOnlyInTextChunksIsAppliedAndSavedAsOne) {
    // blocks_1.png without its eXIf chunk, with `chunk` and a pHYs chunk after the header.
    const Bytes base = read_file(kFixtures / "blocks_1.png");
    // The two densities differ, 2835 across and 5670 down, so that exchanging them can be told
    // from leaving them alone.
    const Bytes phys = make_png_chunk("pHYs", Bytes{0, 0, 0x0B, 0x13, 0, 0, 0x16, 0x26, 1});
    // Bytes 4 to 7 of a chunk are its type. If the fixture carried other metadata, it would stay
    // in the built pictures and could state an orientation of its own.
    for (const Bytes& c : capture_png_metadata(base))
        ASSERT_EQ(std::string(c.begin() + 4, c.begin() + 8), "eXIf") << "only the eXIf goes";
    const auto picture_with = [&](const Bytes& chunk) {
        Bytes png(base.begin(), base.begin() + 8);
        // Each chunk is 12 bytes of length, type and CRC around `n` bytes of data. Chunks are
        // copied whole, so their CRCs stay valid.
        for (size_t pos = 8; pos + 12 <= base.size();) {
            const size_t n = size_t(base[pos]) << 24 | size_t(base[pos + 1]) << 16 |
                             size_t(base[pos + 2]) << 8 | base[pos + 3];
            const std::string type(base.begin() + pos + 4, base.begin() + pos + 8);
            if (type != "eXIf")
                png.insert(png.end(), base.begin() + pos, base.begin() + pos + 12 + n);
            // IHDR must come first in a PNG and pHYs before the image data, so right after the
            // header is a valid place for both.
            if (type == "IHDR") {
                png.insert(png.end(), chunk.begin(), chunk.end());
                png.insert(png.end(), phys.begin(), phys.end());
            }
            pos += 12 + n;
        }
        return png;
    };
    const char* shown[9] = {nullptr,    "ABC/DEF",  "CBA/FED",  "FED/CBA", "DEF/ABC",
                            "AD/BE/CF", "DA/EB/FC", "FC/EB/DA", "CF/BE/AD"};
    // An APP1 segment can hold Exif or XMP; this identifier, with its closing zero byte, marks it
    // as XMP.
    const Bytes xmp_segment_head = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.',
                                    'a', 'd', 'o', 'b', 'e', '.', 'c', 'o', 'm', '/',
                                    'x', 'a', 'p', '/', '1', '.', '0', '/', 0};
    Bytes app1_xmp = xmp_segment_head;
    const std::string xmp8 = xmp_attribute(8);
    app1_xmp.insert(app1_xmp.end(), xmp8.begin(), xmp8.end());
    struct Case {
        const char* rule;
        Bytes chunk;
        int orientation;
    };
    // Value 3 keeps the sides, while 5, 6 and 8 exchange them, so both outcomes for pHYs are
    // covered.
    const Case cases[] = {
        {"XMP attribute in iTXt",
         text_chunk(PngText::iTXtPlain, "XML:com.adobe.xmp", xmp_attribute(6)), 6},
        {"XMP in tEXt", text_chunk(PngText::tEXt, "XML:com.adobe.xmp", xmp_attribute(3)), 3},
        {"hex Exif text",
         text_chunk(PngText::tEXt, "Raw profile type exif",
                    hex_profile("exif", exif_with_orientation(5))),
         5},
        {"hex APP1 text holding XMP",
         text_chunk(PngText::tEXt, "Raw profile type APP1", hex_profile("APP1", app1_xmp)), 8},
    };
    const std::filesystem::path dir = test::scratch_directory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::filesystem::path opened = dir / "in.png", saved = dir / "out.png";
        // Every case uses the same names; a file left by the previous case would satisfy the
        // existence check even if this save wrote nothing.
        std::filesystem::remove(saved);
        {
            // The inner scope closes the stream, so all bytes are on disk before the file is
            // opened below.
            std::ofstream out(opened, std::ios::binary | std::ios::trunc);
            const Bytes png = picture_with(c.chunk);
            out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        }
        AppState state;
        open_image_file(state, opened);
        ASSERT_TRUE(state.document.source_image) << state.status_message.value_or("");
        EXPECT_EQ(shown_blocks(*state.document.source_image, 0), shown[c.orientation]);

        test::ScriptedFileDialog dialogs;
        dialogs.save_answers.push_back(saved);
        save_image(state, dialogs);
        ASSERT_TRUE(std::filesystem::exists(saved)) << state.status_message.value_or("");
        const std::vector<Bytes> carried = capture_png_metadata(read_file(saved));
        EXPECT_EQ(png_metadata_orientation(carried), 1) << "every statement now says 1";
        // A quarter turn exchanges the axes, so the densities must follow: 2835 x 5670 becomes
        // 5670 x 2835. For value 3 the chunk has to come back unchanged.
        const bool quarter = c.orientation >= 5;
        const Bytes swapped = make_png_chunk("pHYs", Bytes{0, 0, 0x16, 0x26, 0, 0, 0x0B, 0x13, 1});
        EXPECT_NE(std::find(carried.begin(), carried.end(), quarter ? swapped : phys),
                  carried.end());

        // A fresh state ensures that the picture compared comes from the saved file and not from
        // the first opening.
        AppState again;
        open_image_file(again, saved);
        ASSERT_TRUE(again.document.source_image) << again.status_message.value_or("");
        EXPECT_EQ(*again.document.source_image, *state.document.source_image)
            << "not turned a second time";
    }
}

}  // namespace
}  // namespace pixveil
