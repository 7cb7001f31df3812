// XMP kept in an Exif block's XMLPacket tag (700): cleaned in place for a saved file, the block
// keeping its length and every byte outside the packet's value; and the same through every
// chunk that carries an Exif block into a saved PNG. Fixtures are built here.
#include "fileio/exif_xmp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fileio/photoshop_resources.h"
#include "fileio/png_metadata.h"
#include "fileio/png_text_chunk.h"
#include "fileio/raw_profile_text.h"
#include "fileio/saved_png_chunks.h"
#include "fileio/xmp_thumbnail.h"

namespace pixveil {
namespace {

using Bytes = std::vector<uint8_t>;

const std::string kThumbB64 = "/9j/4AAQSkZJRgABAQEASABIAAD";
const std::string kPictureB64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB";

// A packet with a thumbnail (xmpGImg:image), the unedited picture (GImage:Data) and an
// Orientation of 6, in the usual wrapper with trailing padding.
const std::string kPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
    "xmlns:GImage=\"http://ns.google.com/photos/1.0/image/\" "
    "xmlns:xmpGImg=\"http://ns.adobe.com/xap/1.0/g/img/\" tiff:Orientation=\"6\" "
    "GImage:Data=\"" +
    kPictureB64 +
    "\"><xmp:Thumbnails><rdf:Alt><rdf:li rdf:parseType=\"Resource\">"
    "<xmpGImg:format>JPEG</xmpGImg:format><xmpGImg:image>" +
    kThumbB64 +
    "</xmpGImg:image></rdf:li></rdf:Alt></xmp:Thumbnails></rdf:Description></rdf:RDF>"
    "</x:xmpmeta>\n      \n<?xpacket end=\"w\"?>";

// The same packet cut short: a tag left open, so it cannot be read as XML.
const std::string kUnreadable = kPacket.substr(0, kPacket.find("</xmpGImg:image>"));

void put(Bytes& b, size_t at, uint32_t v, int size, bool big) {
    for (int i = 0; i < size; ++i)
        b[at + i] = uint8_t(v >> (8 * (big ? size - 1 - i : i)));
}

enum class Place { Ifd0, ExifIfd };

struct Layout {
    bool big_endian = false;
    uint16_t type = 7;  // UNDEFINED; 1 is BYTE
    Place place = Place::Ifd0;
    std::optional<uint32_t> offset = {};  // of the packet's value; where it is put when empty
    std::optional<uint32_t> count = {};   // the packet's size when empty
    uint16_t tag = 700;                   // XMLPacket; 0x8649 to store Photoshop resources
};

struct Exif {
    Bytes bytes;
    size_t value = 0;  // where the packet's value lies
    size_t size = 0;   // and its size
};

// A TIFF structure: IFD0 with a Software string and an Exif pointer, an Exif directory with a
// DateTimeOriginal and the XMLPacket entry in one of the two, the values after the directories,
// then the packet, then a few bytes that belong to nothing.
Exif exif_with_packet(const std::string& packet, const Layout& l = {}) {
    const bool big = l.big_endian;
    const std::string software = "Camera 1.0";  // with its zero: 11 bytes, out of line
    const std::string date = "2026:12:31 10:00:00";
    const size_t ifd0_entries = l.place == Place::Ifd0 ? 3 : 2;
    const size_t exif_entries = l.place == Place::ExifIfd ? 2 : 1;
    const size_t ifd0 = 8, exif_ifd = ifd0 + 2 + 12 * ifd0_entries + 4;
    const size_t software_at = exif_ifd + 2 + 12 * exif_entries + 4;
    const size_t date_at = software_at + software.size() + 1;
    const size_t packet_at = date_at + date.size() + 1;
    const uint32_t count = l.count.value_or(uint32_t(packet.size()));
    const bool inline_value = count <= 4;
    const size_t end = packet_at + (inline_value ? 0 : packet.size());
    Bytes b(end + 4, 0);
    b[end] = 'T', b[end + 1] = 'A', b[end + 2] = 'I', b[end + 3] = 'L';
    b[0] = b[1] = big ? 'M' : 'I';
    put(b, 2, 42, 2, big), put(b, 4, uint32_t(ifd0), 4, big);

    Exif out;
    const auto entry = [&](size_t at, uint16_t tag, uint16_t type, uint32_t n, uint32_t value) {
        put(b, at, tag, 2, big), put(b, at + 2, type, 2, big), put(b, at + 4, n, 4, big);
        put(b, at + 8, value, 4, big);
    };
    const auto packet_entry = [&](size_t at) {
        if (inline_value) {
            entry(at, l.tag, l.type, count, 0);
            std::copy(packet.begin(), packet.end(), b.begin() + at + 8);
            out.value = at + 8;
        } else {
            out.value = l.offset.value_or(uint32_t(packet_at));
            entry(at, l.tag, l.type, count, uint32_t(out.value));
            std::copy(packet.begin(), packet.end(), b.begin() + packet_at);
        }
        out.size = count;
    };
    put(b, ifd0, uint32_t(ifd0_entries), 2, big);
    entry(ifd0 + 2, 0x0131, 2, uint32_t(software.size() + 1), uint32_t(software_at));
    if (l.place == Place::Ifd0) packet_entry(ifd0 + 14);
    entry(ifd0 + 2 + 12 * (ifd0_entries - 1), 0x8769, 4, 1, uint32_t(exif_ifd));
    put(b, exif_ifd, uint32_t(exif_entries), 2, big);
    entry(exif_ifd + 2, 0x9003, 2, uint32_t(date.size() + 1), uint32_t(date_at));
    if (l.place == Place::ExifIfd) packet_entry(exif_ifd + 14);
    std::copy(software.begin(), software.end(), b.begin() + software_at);
    std::copy(date.begin(), date.end(), b.begin() + date_at);
    out.bytes = std::move(b);
    return out;
}

std::string text_of(const Bytes& b, size_t at, size_t size) {
    return std::string(b.begin() + at, b.begin() + at + size);
}

// What the packet's value must become: cleaned and padded to its size, or all spaces.
std::string expected_value(const std::string& packet) {
    const std::optional<std::string> cleaned = xmp_for_saved_file(packet);
    std::string out = cleaned ? *cleaned : std::string();
    out.resize(packet.size(), ' ');
    return out;
}

// `out` has the length of `in` and differs from it only inside [at, at + size).
void expect_same_outside(const Bytes& in, const Bytes& out, size_t at, size_t size) {
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (i >= at && i < at + size) continue;
        ASSERT_EQ(out[i], in[i]) << "byte " << i;
    }
}

TEST(ExifXmp, ThePacketIsCleanedInPlaceAndNothingElseMoves) {
    struct Case {
        const char* name;
        std::string packet;
        Layout layout;
    };
    const Case cases[] = {
        {"little-endian, UNDEFINED", kPacket, {}},
        {"big-endian, BYTE", kPacket, {.big_endian = true, .type = 1}},
        {"big-endian, in the Exif directory",
         kPacket,
         {.big_endian = true, .place = Place::ExifIfd}},
        {"little-endian, unreadable", kUnreadable, {}},
        {"big-endian, unreadable", kUnreadable, {.big_endian = true}},
        {"inline, unreadable", "<ab", {}},
        {"inline, readable", "<a/>", {.big_endian = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exif exif = exif_with_packet(c.packet, c.layout);
        ASSERT_EQ(text_of(exif.bytes, exif.value, exif.size), c.packet);
        const Bytes out = exif_with_xmp_cleaned(exif.bytes);
        expect_same_outside(exif.bytes, out, exif.value, exif.size);
        const std::string value = text_of(out, exif.value, exif.size);
        EXPECT_EQ(value, expected_value(c.packet));
        EXPECT_EQ(value.find(kThumbB64), std::string::npos);
        EXPECT_EQ(value.find(kPictureB64), std::string::npos);
        // A second pass finds nothing more to change.
        EXPECT_EQ(exif_with_xmp_cleaned(out), out);
        // With the identifier that JPEG files put before the structure, the same.
        Bytes prefixed = {'E', 'x', 'i', 'f', 0, 0};
        prefixed.insert(prefixed.end(), exif.bytes.begin(), exif.bytes.end());
        Bytes out_prefixed = {'E', 'x', 'i', 'f', 0, 0};
        out_prefixed.insert(out_prefixed.end(), out.begin(), out.end());
        EXPECT_EQ(exif_with_xmp_cleaned(prefixed), out_prefixed);
    }

    // The readable packet goes out without its pictures, turned upright, and still readable.
    const Exif exif = exif_with_packet(kPacket);
    const std::string value = text_of(exif_with_xmp_cleaned(exif.bytes), exif.value, exif.size);
    EXPECT_NE(value.find("tiff:Orientation=\"1\""), std::string::npos);
    EXPECT_EQ(xmp_orientation(value), 1);
    EXPECT_NE(value.find("<xmpGImg:format>JPEG</xmpGImg:format>"), std::string::npos);
    // The unreadable one is all spaces.
    const Exif broken = exif_with_packet(kUnreadable);
    EXPECT_EQ(text_of(exif_with_xmp_cleaned(broken.bytes), broken.value, broken.size),
              std::string(kUnreadable.size(), ' '));
}

TEST(ExifXmp, APacketThatRunsPastTheEndIsCleanedToTheEnd) {
    const uint32_t whole = uint32_t(exif_with_packet(kPacket).bytes.size());
    const size_t thumbnail_in_packet = kPacket.find(kThumbB64);
    struct Case {
        const char* name;
        Layout layout;
    };
    const Case cases[] = {
        {"starts near the end", {.offset = whole - 10}},
        {"count far too large", {.count = 0xFFFFFFFFu}},
        {"big-endian, count too large", {.big_endian = true, .count = 0x7FFFFFFFu}},
        // The block ends inside the thumbnail's base64: what there is of it still goes.
        {"block cut inside the thumbnail",
         {.offset = whole - 4 - uint32_t(kPacket.size()) + uint32_t(thumbnail_in_packet) - 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exif exif = exif_with_packet(kPacket, c.layout);
        ASSERT_GT(exif.value + exif.size, exif.bytes.size());
        const size_t rest = exif.bytes.size() - exif.value;
        const Bytes out = exif_with_xmp_cleaned(exif.bytes);
        expect_same_outside(exif.bytes, out, exif.value, rest);
        const std::string value = text_of(out, exif.value, rest);
        EXPECT_EQ(value, expected_value(text_of(exif.bytes, exif.value, rest)));
        EXPECT_EQ(value.find(kThumbB64.substr(0, 12)), std::string::npos);
    }
}

TEST(ExifXmp, EntriesThatPointOutsideTheBlockOrAreNotAPacketStayAsTheyCame) {
    const Layout cases[] = {
        {.big_endian = true, .offset = 0xFFFFFFF0u},  // offset far outside
        {.type = 3},                                  // SHORT: not a packet
    };
    for (const Layout& l : cases) {
        const Exif exif = exif_with_packet(kPacket, l);
        EXPECT_EQ(exif_with_xmp_cleaned(exif.bytes), exif.bytes);
    }
    // Blocks that cannot be read as TIFF, or whose directory lies outside them.
    Bytes not_tiff = exif_with_packet(kPacket).bytes;
    not_tiff[2] = 43;
    Bytes cut = exif_with_packet(kPacket).bytes;
    cut.resize(20);
    Bytes far_directory = exif_with_packet(kPacket).bytes;
    put(far_directory, 4, 0xFFFFFF00u, 4, false);
    for (const Bytes& b : {not_tiff, cut, far_directory, Bytes{}, Bytes{'I', 'I'}})
        EXPECT_EQ(exif_with_xmp_cleaned(b), b);
}

TEST(ExifXmp, DirectoriesThatLinkInACircleAreVisitedOnce) {
    Exif exif = exif_with_packet(kPacket);
    // IFD0's next link back to IFD0 itself, and the Exif pointer to IFD0 as well.
    put(exif.bytes, 8 + 2 + 12 * 3, 8, 4, false);
    put(exif.bytes, 8 + 2 + 12 * 2 + 8, 8, 4, false);
    const Bytes out = exif_with_xmp_cleaned(exif.bytes);
    EXPECT_EQ(text_of(out, exif.value, exif.size), expected_value(kPacket));
}

TEST(ExifXmp, AnXmpResourceUnderThePhotoshopTagIsCleanedInPlace) {
    const std::string before = "Photoshop resolution";
    PhotoshopResources resources;
    resources.blocks.resize(2);
    resources.blocks[0].id = 0x03ED;
    resources.blocks[0].data.assign(before.begin(), before.end());
    resources.blocks[1].id = kPhotoshopXmp;
    resources.blocks[1].data.assign(kPacket.begin(), kPacket.end());
    const Bytes blocks = write_photoshop_resources(resources);
    const std::string value(blocks.begin(), blocks.end());
    for (const bool big : {false, true}) {
        const Exif exif = exif_with_packet(value, {.big_endian = big, .tag = 0x8649});
        const size_t packet_at = exif.value + value.find(kPacket);
        const Bytes out = exif_with_xmp_cleaned(exif.bytes);
        expect_same_outside(exif.bytes, out, packet_at, kPacket.size());
        EXPECT_EQ(text_of(out, packet_at, kPacket.size()), expected_value(kPacket));
    }
}

TEST(ExifXmp, AnXmpResourceThatRunsPastTheEndIsCleanedToTheEnd) {
    PhotoshopResources resources;
    resources.blocks.resize(1);
    resources.blocks[0].id = kPhotoshopXmp;
    resources.blocks[0].data.assign(kPacket.begin(), kPacket.end());
    Bytes blocks = write_photoshop_resources(resources);
    // The block says it is longer than what follows it.
    blocks[8] = 0x7F;
    const std::string value(blocks.begin(), blocks.end());
    const Exif exif = exif_with_packet(value, {.tag = 0x8649});
    const Bytes out = exif_with_xmp_cleaned(exif.bytes);
    const size_t rest = exif.bytes.size() - exif.value;
    expect_same_outside(exif.bytes, out, exif.value, rest);
    const std::string cleaned = text_of(out, exif.value, rest);
    EXPECT_EQ(cleaned, expected_value(text_of(exif.bytes, exif.value, rest)));
    EXPECT_EQ(cleaned.find(kThumbB64.substr(0, 12)), std::string::npos);
    EXPECT_EQ(cleaned.find(kPictureB64.substr(0, 12)), std::string::npos);
}

// ---- Through the chunks of a saved PNG

TEST(ExifXmp, EveryChunkThatCarriesExifGoesOutWithThePacketCleaned) {
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const Exif exif = exif_with_packet(kPacket, {.big_endian = big});
        const auto expect_clean = [&](const Bytes& out) {
            expect_same_outside(exif.bytes, out, exif.value, exif.size);
            EXPECT_EQ(text_of(out, exif.value, exif.size), expected_value(kPacket));
        };

        const Bytes exif_chunk = make_png_chunk("eXIf", exif.bytes);
        const std::string hex = write_raw_profile({"exif", exif.bytes});
        Bytes hex_text(std::begin("Raw profile type exif"), std::end("Raw profile type exif"));
        hex_text.insert(hex_text.end(), hex.begin(), hex.end());
        const Bytes hex_chunk = make_png_chunk("tEXt", hex_text);
        PhotoshopResource block;
        block.id = kPhotoshopExif1;
        block.data = exif.bytes;
        PhotoshopResources blocks_in;
        blocks_in.blocks.push_back(block);
        const Bytes resources = write_photoshop_resources(blocks_in);
        const std::string hex8 = write_raw_profile({"8bim", resources});
        Bytes hex8_text(std::begin("Raw profile type 8bim"), std::end("Raw profile type 8bim"));
        hex8_text.insert(hex8_text.end(), hex8.begin(), hex8.end());
        const Bytes photoshop_chunk = make_png_chunk("tEXt", hex8_text);

        const std::vector<Bytes> saved =
            chunks_for_saved_png({exif_chunk, hex_chunk, photoshop_chunk});
        ASSERT_EQ(saved.size(), 3u);
        ASSERT_EQ(saved[0].size(), exif_chunk.size());
        expect_clean(Bytes(saved[0].begin() + 8, saved[0].end() - 4));
        EXPECT_EQ(saved[0],
                  make_png_chunk("eXIf", Bytes(saved[0].begin() + 8, saved[0].end() - 4)));

        const std::optional<PngTextChunk> text = read_png_text_chunk(saved[1]);
        ASSERT_TRUE(text);
        const std::optional<RawProfile> profile = read_raw_profile(*png_text_of(*text));
        ASSERT_TRUE(profile);
        expect_clean(profile->data);

        const std::optional<PngTextChunk> text8 = read_png_text_chunk(saved[2]);
        ASSERT_TRUE(text8);
        const std::optional<RawProfile> profile8 = read_raw_profile(*png_text_of(*text8));
        ASSERT_TRUE(profile8);
        const std::optional<PhotoshopResources> blocks = read_photoshop_resources(profile8->data);
        ASSERT_TRUE(blocks);
        ASSERT_EQ(blocks->blocks.size(), 1u);
        expect_clean(blocks->blocks[0].data);
    }
}

}  // namespace
}  // namespace pixveil
