// Through the real open and save: a PNG whose XMP (in a text chunk, or inside its Exif) carries a
// thumbnail of the unedited picture is saved with the thumbnail gone and every other carried
// chunk unchanged.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fileio/open_image.h"
#include "fileio/save_image.h"
#include "fileio/xmp_thumbnail.h"
#include "shell/app_state.h"
#include "shell/file_actions.h"
#include "support/scratch_directory.h"
#include "support/scripted_file_dialog.h"

namespace pixveil {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out) << path;
}

Bytes chunk(const char* type, const Bytes& data) {
    Bytes c;
    c.reserve(data.size() + 12);
    for (int shift = 24; shift >= 0; shift -= 8)
        c.push_back(uint8_t(data.size() >> shift));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    const uint32_t crc = uint32_t(crc32(0, c.data() + 4, uInt(c.size() - 4)));
    for (int shift = 24; shift >= 0; shift -= 8)
        c.push_back(uint8_t(crc >> shift));
    return c;
}

// The chunks of a PNG file, whole, in file order.
std::vector<Bytes> chunks_of(const Bytes& png) {
    std::vector<Bytes> out;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const size_t n = size_t(png[pos]) << 24 | size_t(png[pos + 1]) << 16 |
                         size_t(png[pos + 2]) << 8 | png[pos + 3];
        if (pos + 12 + n > png.size()) break;
        out.emplace_back(png.begin() + pos, png.begin() + pos + 12 + n);
        pos += 12 + n;
    }
    return out;
}

std::string type_of(const Bytes& c) {
    return std::string(c.begin() + 4, c.begin() + 8);
}

TEST(SaveWithoutXmpThumbnail, TheSavedPngCarriesTheXmpWithoutItsThumbnail) {
    const std::string thumbnail = "/9j/4AAQSkZJRgABAgEASABIAAD/7QAsUGhvdG9zaG9w";
    const std::string xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
        "xmlns:xmpGImg=\"http://ns.adobe.com/xap/1.0/g/img/\"><xmp:Thumbnails><rdf:Alt>"
        "<rdf:li xmpGImg:format=\"JPEG\" xmpGImg:image=\"" +
        thumbnail + "\"/></rdf:Alt></xmp:Thumbnails></rdf:Description></rdf:RDF></x:xmpmeta>";
    Bytes itxt_data(kXmpKeyword.begin(), kXmpKeyword.end());
    itxt_data.insert(itxt_data.end(),
                     {0, 0, 0, 0, 0});  // uncompressed, no language, no translation
    itxt_data.insert(itxt_data.end(), xmp.begin(), xmp.end());
    const Bytes itxt = chunk("iTXt", itxt_data);
    const std::string comment = std::string("Comment") + '\0' + "kept as it is";
    const Bytes text = chunk("tEXt", Bytes(comment.begin(), comment.end()));

    // A small real picture with the two chunks put after its header chunk.
    const Bytes base = read_file(std::filesystem::path(PIXVEIL_TEST_SOURCE_DIR) / "fixtures" /
                                 "orientation" / "blocks_1.png");
    ASSERT_GT(base.size(), 33u);
    Bytes input(base.begin(), base.begin() + 33);  // signature and IHDR
    input.insert(input.end(), itxt.begin(), itxt.end());
    input.insert(input.end(), text.begin(), text.end());
    input.insert(input.end(), base.begin() + 33, base.end());

    const std::filesystem::path dir = test::scratch_directory();
    const std::filesystem::path opened = dir / "with_xmp.png";
    const std::filesystem::path saved = dir / "saved.png";
    write_file(opened, input);

    AppState state;
    open_image_file(state, opened);
    ASSERT_TRUE(state.document.source_image) << state.status_message.value_or("");
    state.keep_metadata = true;  // the carried metadata, cleaned
    test::ScriptedFileDialog dialogs;
    dialogs.save_answers.push_back(saved);
    save_image(state, dialogs);
    ASSERT_TRUE(std::filesystem::exists(saved)) << state.status_message.value_or("");

    const std::vector<Bytes> chunks = chunks_of(read_file(saved));
    int xmp_chunks = 0, text_chunks = 0;
    for (const Bytes& c : chunks) {
        if (type_of(c) == "iTXt") {
            ++xmp_chunks;
            EXPECT_EQ(c, xmp_chunk_without_thumbnail(itxt));
            const std::string body(c.begin() + 8, c.end() - 4);
            EXPECT_EQ(body.find(thumbnail), std::string::npos);
            EXPECT_NE(body.find("xmpGImg:format=\"JPEG\""), std::string::npos);
        }
        if (type_of(c) == "tEXt") {
            ++text_chunks;
            EXPECT_EQ(c, text);
        }
    }
    EXPECT_EQ(xmp_chunks, 1);
    EXPECT_EQ(text_chunks, 1);
    // What was opened keeps the packet as it was; only the written file is cleaned. (The
    // picture's own eXIf chunk follows the two.)
    ASSERT_GE(state.file.metadata.png_chunks.size(), 2u);
    EXPECT_EQ(state.file.metadata.png_chunks[0], itxt);
    EXPECT_EQ(state.file.metadata.png_chunks[1], text);
}

// Exif may carry a whole XMP packet of its own (tag 700 of IFD0); its thumbnail must not reach
// the saved file either, and its orientation must say the saved pixels are upright.
TEST(SaveWithoutXmpThumbnail, TheXmpPacketInsideExifIsCleanedInTheSavedPng) {
    const std::string thumbnail = "/9j/4AAQSkZJRgABAgEASABIAAD/7QAsUGhvdG9zaG9w";
    const std::string xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
        "xmlns:GImage=\"http://ns.google.com/photos/1.0/image/\" tiff:Orientation=\"8\" "
        "GImage:Data=\"" +
        thumbnail + "\"/></rdf:RDF></x:xmpmeta>";
    // Big-endian TIFF: header, IFD0 with one XMLPacket entry (UNDEFINED), the packet after it.
    const size_t packet_at = 8 + 2 + 12 + 4;
    Bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x02, 0xBC, 0, 7};
    for (int shift = 24; shift >= 0; shift -= 8)
        exif.push_back(uint8_t(xmp.size() >> shift));
    exif.insert(exif.end(), {0, 0, 0, uint8_t(packet_at), 0, 0, 0, 0});
    ASSERT_EQ(exif.size(), packet_at);
    exif.insert(exif.end(), xmp.begin(), xmp.end());
    const Bytes exif_chunk = chunk("eXIf", exif);

    // A small real picture without its own eXIf chunk, this one put after its header chunk.
    const Bytes base = read_file(std::filesystem::path(PIXVEIL_TEST_SOURCE_DIR) / "fixtures" /
                                 "orientation" / "blocks_1.png");
    ASSERT_GT(base.size(), 33u);
    Bytes input(base.begin(), base.begin() + 33);  // signature and IHDR
    input.insert(input.end(), exif_chunk.begin(), exif_chunk.end());
    // chunks_of skips an eight-byte signature: the eight bytes before the first chunk after IHDR
    // stand in for it.
    for (const Bytes& c : chunks_of(Bytes(base.begin() + 33 - 8, base.end()))) {
        if (type_of(c) != "eXIf") input.insert(input.end(), c.begin(), c.end());
    }

    const std::filesystem::path dir = test::scratch_directory();
    const std::filesystem::path opened = dir / "with_exif_xmp.png";
    const std::filesystem::path saved = dir / "saved.png";
    write_file(opened, input);

    AppState state;
    open_image_file(state, opened);
    ASSERT_TRUE(state.document.source_image) << state.status_message.value_or("");
    state.keep_metadata = true;  // the carried metadata, cleaned
    test::ScriptedFileDialog dialogs;
    dialogs.save_answers.push_back(saved);
    save_image(state, dialogs);
    ASSERT_TRUE(std::filesystem::exists(saved)) << state.status_message.value_or("");

    int exif_chunks = 0;
    for (const Bytes& c : chunks_of(read_file(saved))) {
        if (type_of(c) != "eXIf") continue;
        ++exif_chunks;
        const Bytes data(c.begin() + 8, c.end() - 4);
        ASSERT_EQ(data.size(), exif.size());
        EXPECT_TRUE(std::equal(exif.begin(), exif.begin() + packet_at, data.begin()));
        const std::string packet(data.begin() + packet_at, data.end());
        EXPECT_EQ(packet.find(thumbnail), std::string::npos);
        EXPECT_EQ(xmp_orientation(packet), 1);
        EXPECT_EQ(packet, *xmp_for_saved_file(xmp) +
                              std::string(xmp.size() - xmp_for_saved_file(xmp)->size(), ' '));
    }
    EXPECT_EQ(exif_chunks, 1);
}

}  // namespace
}  // namespace pixveil
