// Carried chunks as they go into a saved PNG file: thumbnails and previews gone from every chunk
// that can hold one (hex Exif, XMP and Photoshop resource text, XMP in any text chunk, maker-note
// and Photoshop-tag previews), the orientation read from and reset in each of them, the pixel
// density turned with the pixels, and a colour profile that an RGBA file cannot use left out.
// Fixtures are built here.
#include "fileio/saved_png_chunks.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fileio/exif_orientation.h"
#include "fileio/photoshop_resources.h"
#include "fileio/png_metadata.h"
#include "fileio/png_orientation.h"
#include "fileio/raw_profile_text.h"
#include "support/png_text_chunks.h"

namespace pixveil {
namespace {

using Bytes = std::vector<uint8_t>;
using Chunks = std::vector<Bytes>;
using test::deflated;
using test::hex_profile;
using test::PngText;
using test::text_chunk;

// ---- Fixtures

Bytes bytes_of(std::string_view s) {
    // A plain literal becomes a view that stops at its first zero byte, so callers whose text
    // holds zeros pass a std::string with an explicit length.
    return Bytes(s.begin(), s.end());
}

// Overwrites bytes that must already exist, lowest byte first: 0x8769 with size 2 is stored as 69
// 87. It never grows the vector, so exif_block allocates its whole layout before the first call.
void put_le(Bytes& b, size_t at, uint32_t v, int size) {
    for (int i = 0; i < size; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A small JPEG stream: start, an APP0 segment, a scan with stuffed bytes, end.
Bytes fake_jpeg(uint8_t seed) {
    // These 30 bytes hold two segments whose length fields fit: 16 for APP0 and 8 for the scan
    // header, each counting its own two bytes. With the 40 scan bytes and the 5 at the end the
    // stream is always 75 bytes long, a number that the layouts below rely on.
    Bytes j = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F', 0, 1, 1, 0,    0,
               1,    0,    1,    0,    0,    0xFF, 0xDA, 0x00, 0x08, 1,   1, 0, 0, 0x3F, 0};
    // The seed gives each picture its own scan bytes, so a thumbnail and a preview in the same
    // block differ. The sum wraps at 256.
    for (int i = 0; i < 40; ++i)
        j.push_back(uint8_t(seed + i * 7));
    // FF 00 is a stuffed byte inside the scan, not a marker. Code that looks for the end of the
    // stream has to pass over it and stop at FF D9.
    j.insert(j.end(), {0xFF, 0x00, 0x55, 0xFF, 0xD9});
    return j;
}

// Tests fill this by position, as in {6, true, true}, so the order of the fields matters.
struct ExifParts {
    int orientation = 0;  // 0: no Orientation entry
    bool thumbnail = false;
    bool maker_note_preview = false;
    Bytes photoshop = {};  // resource blocks under IFD0's Photoshop tag; none when empty
};

// A little-endian Exif block: IFD0 (Orientation, perhaps Photoshop resources, Exif pointer), an
// Exif directory with a maker note that may hold a preview JPEG, and an IFD1 with a JPEG
// thumbnail.
Bytes exif_block(const ExifParts& p) {
    // Every offset is worked out before anything is written. With two entries and no preview: IFD0
    // at 8, the Exif directory at 8 + 2 + 24 + 4 = 38, the maker note at 38 + 18 = 56, and IFD1 at
    // 64. A preview adds 75 bytes to the note and moves IFD1 to 139.
    const Bytes preview = fake_jpeg(0x40), thumb = fake_jpeg(0x90);
    Bytes maker = bytes_of(std::string("MAKER\0\0\0", 8));
    if (p.maker_note_preview) maker.insert(maker.end(), preview.begin(), preview.end());
    const size_t entries = p.photoshop.empty() ? 2 : 3;
    const size_t ifd0 = 8, exif_ifd = ifd0 + 2 + 12 * entries + 4, note = exif_ifd + 18;
    const size_t photoshop = note + maker.size(), ifd1 = photoshop + p.photoshop.size();
    // IFD1 takes 30 bytes: a two-byte count, two entries of 12 and a four-byte link. The thumbnail
    // follows directly.
    const size_t thumb_at = ifd1 + 30;
    // Zero filling supplies what is not written below: the fourth byte of the TIFF header, the
    // unused half of the SHORT value and the links that end the directory chains.
    Bytes b(thumb_at, 0);
    b[0] = 'I', b[1] = 'I', b[2] = 0x2A;
    put_le(b, 4, uint32_t(ifd0), 4);
    put_le(b, ifd0, uint32_t(entries), 2);
    // Orientation, SHORT; an unknown tag stands in its place when there is none.
    put_le(b, ifd0 + 2, p.orientation ? 0x0112 : 0x0131, 2);
    // Type 3 is SHORT with a count of 1, so the value sits in the entry itself and not at an
    // offset.
    put_le(b, ifd0 + 4, 3, 2), put_le(b, ifd0 + 6, 1, 4), put_le(b, ifd0 + 10, p.orientation, 2);
    if (!p.photoshop.empty()) {
        // Tag 0x8649 goes between the orientation and the Exif pointer because TIFF wants entries
        // in ascending tag order. The value is written as an offset, which holds only for data
        // longer than four bytes; shorter data would belong in the entry itself.
        put_le(b, ifd0 + 14, 0x8649, 2), put_le(b, ifd0 + 16, 1, 2);
        put_le(b, ifd0 + 18, uint32_t(p.photoshop.size()), 4);
        put_le(b, ifd0 + 22, uint32_t(photoshop), 4);
        std::copy(p.photoshop.begin(), p.photoshop.end(), b.begin() + photoshop);
    }
    // The Exif pointer is the last entry in either layout: at 22 with two entries, at 34 with
    // three.
    const size_t pointer = ifd0 + 2 + 12 * (entries - 1);
    put_le(b, pointer, 0x8769, 2), put_le(b, pointer + 2, 4, 2), put_le(b, pointer + 4, 1, 4);
    put_le(b, pointer + 8, uint32_t(exif_ifd), 4);
    // The four bytes after the last entry link to the next directory. Zero ends the chain, so
    // without a thumbnail a reader finds no IFD1.
    put_le(b, pointer + 12, p.thumbnail ? uint32_t(ifd1) : 0, 4);
    put_le(b, exif_ifd, 1, 2);
    // The Exif directory has a single entry, the maker note (0x927C), of type 7, whose count is in
    // bytes.
    put_le(b, exif_ifd + 2, 0x927C, 2), put_le(b, exif_ifd + 4, 7, 2);
    put_le(b, exif_ifd + 6, uint32_t(maker.size()), 4), put_le(b, exif_ifd + 10, uint32_t(note), 4);
    std::copy(maker.begin(), maker.end(), b.begin() + note);
    // Without a thumbnail the space reserved for IFD1 is cut off, so the block ends with the
    // resource data, or with the maker note when there is none. The tests on cut-short resource
    // blocks count back from this end.
    if (!p.thumbnail) {
        b.resize(ifd1);
        return b;
    }
    put_le(b, ifd1, 2, 2);
    // Tags 0x0201 and 0x0202 give the offset and the length of the JPEG thumbnail, both as LONG
    // values held in their entries.
    put_le(b, ifd1 + 2, 0x0201, 2), put_le(b, ifd1 + 4, 4, 2), put_le(b, ifd1 + 6, 1, 4);
    put_le(b, ifd1 + 10, uint32_t(thumb_at), 4);
    put_le(b, ifd1 + 14, 0x0202, 2), put_le(b, ifd1 + 16, 4, 2), put_le(b, ifd1 + 18, 1, 4);
    put_le(b, ifd1 + 22, uint32_t(thumb.size()), 4);
    // The vector is exactly thumb_at bytes long at this point, so appending puts the picture at
    // the offset just written.
    b.insert(b.end(), thumb.begin(), thumb.end());
    return b;
}

// Returns an empty vector when the stream is damaged, cut short or larger than 1 MiB once
// inflated. Bytes after a complete stream are not reported, because uncompress stops at the
// stream's end.
Bytes inflated(const Bytes& in) {
    Bytes out(1 << 20);
    uLongf size = uLongf(out.size());
    if (uncompress(out.data(), &size, in.data(), uLong(in.size())) != Z_OK) return {};
    out.resize(size);
    return out;
}

// Appends, unlike put_le, which overwrites. The loop runs from the highest byte down, so 0x03ED
// with size 2 is added as 03 ED.
void put_be(Bytes& b, uint32_t v, int size) {
    for (int i = size - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// One Photoshop resource block: "8BIM", id, name (length byte, characters, a zero to make the
// two even), data size, data (and a zero to make it even).
Bytes resource_block(uint16_t id, const std::string& name, const Bytes& data) {
    Bytes b = bytes_of("8BIM");
    put_be(b, id, 2);
    b.push_back(uint8_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    // The length byte counts towards the even size, so it is names of even length that need the
    // zero: "" is stored as 00 00, "ab" takes four bytes with its zero, and "res" takes four
    // without one. A block with an empty name therefore has a 12-byte header.
    if (name.size() % 2 == 0) b.push_back(0);
    // The size field gives the length without padding. A reader has to round it up itself to find
    // the next block.
    put_be(b, uint32_t(data.size()), 4);
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2 == 1) b.push_back(0);
    return b;
}

// A thumbnail resource's data: format 1 (JPEG), width, height, row bytes, raw size, JPEG size,
// bits per pixel, planes, then the JPEG stream (of odd length, so the block is padded).
Bytes thumbnail_resource(uint8_t seed) {
    const Bytes jpeg = fake_jpeg(seed);
    Bytes d;
    // The values fit one another: 16 pixels of 3 bytes make rows of 48 bytes, and 12 rows make
    // 576. With the two short fields after them the header is 28 bytes, so the data is 28 + 75 =
    // 103 bytes.
    for (uint32_t v : {1u, 16u, 12u, 48u, 576u, uint32_t(jpeg.size())})
        put_be(d, v, 4);
    put_be(d, 24, 2), put_be(d, 1, 2);
    d.insert(d.end(), jpeg.begin(), jpeg.end());
    return d;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- Reading the output independently

std::string type_of(const Bytes& c) {
    // A PNG chunk is a four-byte length, a four-byte type, the data and a four-byte CRC. This and
    // data_of slice by position and need a chunk of at least 12 bytes.
    return std::string(c.begin() + 4, c.begin() + 8);
}

Bytes data_of(const Bytes& c) {
    return Bytes(c.begin() + 8, c.end() - 4);
}

// The text of a text chunk, inflated; checks the chunk's framing on the way.
std::string text_of(const Bytes& c) {
    // Building the chunk again from its type and data and comparing the two covers the length and
    // the CRC in one step. EXPECT is used because the ASSERT macros cannot return from a function
    // that yields a value.
    EXPECT_EQ(make_png_chunk(type_of(c), data_of(c)), c) << "length and CRC fit";
    const Bytes d = data_of(c);
    // The keyword ends at the first zero. In tEXt the text starts right after it.
    auto at = std::find(d.begin(), d.end(), 0) + 1;
    if (type_of(c) == "tEXt") return std::string(at, d.end());
    if (type_of(c) == "zTXt") {
        // In zTXt one byte for the compression method comes before the stream, hence at + 1. A
        // stream that cannot be inflated gives an empty text, which the checks on the content then
        // report.
        const Bytes z = inflated(Bytes(at + 1, d.end()));
        return std::string(z.begin(), z.end());
    }
    // In iTXt the keyword is followed by a compression flag, a method byte, a language tag and a
    // translated keyword, the last two each ended by a zero. The nested searches step over both,
    // and also work when they are empty.
    const bool packed = at[0] == 1;
    at = std::find(std::find(at + 2, d.end(), 0) + 1, d.end(), 0) + 1;
    const Bytes body = packed ? inflated(Bytes(at, d.end())) : Bytes(at, d.end());
    return std::string(body.begin(), body.end());
}

// Looks for raw bytes only. A picture written as hex or base64 text is not seen, so callers decode
// the hex first and search for base64 pictures as text.
bool has_jpeg(const Bytes& b) {
    static const Bytes soi = {0xFF, 0xD8, 0xFF};
    return std::search(b.begin(), b.end(), soi.begin(), soi.end()) != b.end();
}

// The bytes of a hex profile, read by hand: the count line must match the digits.
Bytes unhex_profile(const std::string& text, const std::string& name) {
    const std::string head = "\n" + name + "\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    const size_t count_end = text.find('\n', head.size());
    const size_t count = std::stoul(text.substr(head.size(), count_end - head.size()));
    // The count is padded with spaces on the left, as in "       3", and stoul skips those spaces.
    EXPECT_EQ(count_end - head.size(), 8u) << "count in eight columns";
    Bytes out;
    std::string digits;
    // Line feeds are dropped before the digits are paired, so a pair would be read correctly even
    // if a line break divided it.
    for (size_t i = count_end; i < text.size(); ++i) {
        if (text[i] != '\n') digits += text[i];
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    EXPECT_EQ(out.size(), count);
    // Encoding the result again and comparing the whole text covers what the steps above pass
    // over, such as the line lengths and the final line feed.
    EXPECT_EQ(text, hex_profile(name, out)) << "the usual layout";
    return out;
}

// Names are not kept. A test that cares about them builds the expected list with resource_block
// and compares all the bytes.
struct Resource {
    uint16_t id;
    Bytes data;
};

// The blocks of a resource list, read by hand; the list must be whole blocks to its end.
std::vector<Resource> resources_of(const Bytes& b) {
    std::vector<Resource> out;
    size_t at = 0;
    while (at < b.size()) {
        EXPECT_TRUE(at + 12 <= b.size() &&
                    std::string(b.begin() + at, b.begin() + at + 4) == "8BIM");
        // A failed EXPECT does not stop the function, so this break keeps the reads below from
        // running past the end.
        if (at + 12 > b.size()) break;
        const uint16_t id = uint16_t(b[at + 4] << 8 | b[at + 5]);
        // Steps over the signature, the id and the padded name field. The name field is the length
        // byte and the characters rounded up to an even number: length 0 gives 2, length 3 gives
        // 4, length 5 gives 6.
        at += 6 + ((b[at + 6] + 2) & ~size_t(1));
        const size_t size =
            size_t(b[at]) << 24 | size_t(b[at + 1]) << 16 | b[at + 2] << 8 | b[at + 3];
        at += 4;
        // The padding is required here even after the last block, while the break below only asks
        // whether the data itself fits.
        EXPECT_LE(at + size + size % 2, b.size()) << "a whole, padded block";
        if (at + size > b.size()) break;
        out.push_back({id, Bytes(b.begin() + at, b.begin() + at + size)});
        at += size + size % 2;
    }
    return out;
}

// Ends inside the open rdf:Description tag, so that xmp_with can add attributes before closing it.
// All the prefixes the tests use are declared here, so the packets are well-formed XML.
const std::string kXmpHead =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
    "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
    "xmlns:GImage=\"http://ns.google.com/photos/1.0/image/\" "
    "xmlns:xmpGImg=\"http://ns.adobe.com/xap/1.0/g/img/\"";
const std::string kXmpTail = "</rdf:Description></rdf:RDF></x:xmpmeta>";

// Attributes must begin with a space, since they follow directly on the last namespace
// declaration. With two empty strings the result is a valid packet that states no orientation.
std::string xmp_with(const std::string& attributes, const std::string& elements) {
    return kXmpHead + attributes + ">" + elements + kXmpTail;
}

// Stands for a base64 thumbnail in the XMP fixtures. Tests search the output for this exact text,
// because has_jpeg cannot see it.
const std::string kThumbB64 = "/9j/4AAQSkZJRgABAQ";

// ---- Hex profile text

TEST(RawProfileText, ReadsAndWritesTheUsualLayout) {
    // Multiplying by 11 gives forty different bytes, so a lost, repeated or swapped one shows in
    // the comparison.
    Bytes forty(40);
    for (size_t i = 0; i < forty.size(); ++i)
        forty[i] = uint8_t(i * 11);
    EXPECT_EQ(write_raw_profile({"exif", {0x01, 0xAB, 0xFF}}), "\nexif\n       3\n01abff\n");
    EXPECT_EQ(write_raw_profile({"exif", forty}), hex_profile("exif", forty));
    EXPECT_EQ(write_raw_profile({"xmp", {}}), "\nxmp\n       0\n");

    struct Case {
        const char* rule;
        std::string text;
        std::optional<Bytes> data;
    };
    // The count decides how many digits are read: with a count of 1, "abcd" gives AB alone, while
    // with a count of 3 it is two digits short and refused. The twenty nines do not fit in 64
    // bits, so a parser that let the count wrap would fail here.
    const Case cases[] = {
        {"the usual layout", hex_profile("exif", forty), forty},
        {"upper case and odd spacing", "\nAPP1\n2\n A B\n0 1 \n", Bytes{0xAB, 0x01}},
        {"digits past the count are ignored", "\nexif\n 1\nabcd\n", Bytes{0xAB}},
        {"no leading line feed", "exif\n1\nab\n", std::nullopt},
        {"no count", "\nexif\n\nab\n", std::nullopt},
        {"fewer digits than the count", "\nexif\n3\nabcd\n", std::nullopt},
        {"a stray character among the digits", "\nexif\n2\nab=d\n", std::nullopt},
        {"a count larger than any text could hold", "\nexif\n99999999999999999999\n", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<RawProfile> p = read_raw_profile(c.text);
        // Compares the data alone; the type name in the profile is not checked. An empty optional
        // means the text was refused, which is different from a profile with no bytes.
        EXPECT_EQ(p ? std::optional<Bytes>(p->data) : std::nullopt, c.data) << c.rule;
    }
}

// ---- Photoshop resource blocks

TEST(PhotoshopResourceBlocks, ReadsWholeBlocksAndWritesThemPadded) {
    // The first block has an odd name and odd data, the second has neither name nor data, so the
    // padding rules meet in one list of 16 + 12 = 28 bytes.
    const Bytes two = joined({resource_block(0x03ED, "a", Bytes(3, 9)), resource_block(7, "", {})});
    Bytes other_signature = resource_block(0x0404, "ab", {1});
    std::copy_n("MeSa", 4, other_signature.begin());
    Bytes unpadded = resource_block(0x03ED, "a", Bytes(3, 9));
    // Removes the single zero after the three data bytes. The block still reads as whole, and
    // writing it puts the zero back.
    unpadded.pop_back();
    Bytes name_past_end = resource_block(0x0404, "", {});
    // Byte 6 is the length of the name. The block is 12 bytes long, so a name of 40 characters
    // runs past its end.
    name_past_end[6] = 40;
    struct Case {
        const char* rule;
        Bytes in;
        std::optional<Bytes> written;  // read and written again; nothing when unreadable
    };
    const Case cases[] = {
        {"names and data padded to even sizes", two, two},
        {"the last block's padding may be missing", unpadded,
         resource_block(0x03ED, "a", Bytes(3, 9))},
        {"a rarer signature", other_signature, other_signature},
        {"bytes after the last whole block are kept", joined({two, bytes_of("xyz")}),
         joined({two, bytes_of("xyz")})},
        {"a name running past the end", name_past_end, std::nullopt},
        {"no signature", bytes_of("8BIX, then anything"), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    // Each input is read and written again, so one comparison covers both directions. Bytes after
    // the last whole block have to survive as well: the stricter treatment of such bytes belongs
    // to chunks_for_saved_png, not to this pair of functions.
    for (const Case& c : cases) {
        const std::optional<PhotoshopResources> r = read_photoshop_resources(c.in);
        EXPECT_EQ(r ? std::optional<Bytes>(write_photoshop_resources(*r)) : std::nullopt, c.written)
            << c.rule;
    }
}

// ---- Thumbnails and orientation in every carried chunk

TEST(ChunksForSavedPng, NoThumbnailOrPreviewSurvivesInAnyChunk) {
    // Holds both a thumbnail in IFD1 and a preview in the maker note, and states orientation 6, so
    // each rewritten copy has three things to put right.
    const Bytes exif = exif_block({6, true, true});
    // The identifier is 28 characters and a zero. The explicit length keeps that zero, and the
    // check on hex APP1 XMP skips the same 29 bytes.
    const Bytes app1_xmp_header = bytes_of(std::string("http://ns.adobe.com/xap/1.0/\0", 29));
    // The thumbnail text appears once as an attribute and once as an element, since XMP allows
    // both forms and cleaning one would leave the other.
    const std::string xmp = xmp_with(" tiff:Orientation=\"6\" GImage:Data=\"" + kThumbB64 + "\"",
                                     "<xmpGImg:image>" + kThumbB64 + "</xmpGImg:image>");
    Bytes app1_xmp = app1_xmp_header;
    app1_xmp.insert(app1_xmp.end(), xmp.begin(), xmp.end());

    struct Case {
        const char* rule;
        Bytes chunk;
        // Checks the text of the rewritten chunk.
        std::function<void(const std::string&)> check;
    };
    // Returns a checker for one profile name. The name is copied into the inner lambda because
    // that lambda is stored in a Case and runs after this call has ended.
    const auto hex_exif = [](const std::string& name) {
        return [name](const std::string& text) {
            const Bytes out = unhex_profile(text, name);
            EXPECT_FALSE(has_jpeg(out));
            EXPECT_EQ(read_exif_orientation_tag(out), 1);
        };
    };
    const auto clean_xmp = [](const std::string& text) {
        EXPECT_EQ(text.find(kThumbB64), std::string::npos);
        EXPECT_NE(text.find("tiff:Orientation=\"1\""), std::string::npos);
    };
    const Bytes iptc_record = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04};  // odd: padded
    const Bytes resolution(16, 0x11);
    // Two thumbnail blocks stand among four blocks that must stay. Exif and XMP are nested as
    // blocks of their own, so they need cleaning inside while the list around them shrinks.
    const Bytes resources = joined({
        resource_block(0x0404, "", iptc_record),
        resource_block(0x040C, "", thumbnail_resource(0xC0)),
        resource_block(0x0409, "thumb", thumbnail_resource(0xD0)),
        resource_block(0x0422, "", exif),
        resource_block(0x0424, "", bytes_of(xmp)),
        resource_block(0x03ED, "res", resolution),
    });
    // A thumbnail stored as raw pixels (format 0, after a 28-byte header) rather than as JPEG.
    Bytes raw_pixels, raw_thumbnail(28, 0);
    // The pixels run from FA down to CB, so none is zero and none is FF: zeroing is visible, and a
    // search for a JPEG start cannot find this thumbnail.
    for (int i = 0; i < 48; ++i) {
        raw_pixels.push_back(uint8_t(0xFA - i));
        raw_thumbnail.push_back(uint8_t(0xFA - i));
    }
    const Bytes photoshop_in_exif =
        joined({resource_block(0x0409, "", raw_thumbnail), resource_block(0x03ED, "", resolution)});
    // The same under one of the rarer block signatures, which readers accept as well.
    Bytes photoshop_in_exif_mesa = photoshop_in_exif;
    // Changes only the first block's signature, the one of the thumbnail. The resolution block
    // after it keeps 8BIM, so the list mixes both.
    std::copy_n("MeSa", 4, photoshop_in_exif_mesa.begin());
    const Bytes app13_header = bytes_of(std::string("Photoshop 3.0\0", 14));
    // The name and the header are copied because they are parameters of this call. The rest is
    // captured by reference and lives until the test body ends, after the last check has run.
    const auto clean_resources = [&](const std::string& name, const Bytes& header) {
        return [&, name, header](const std::string& text) {
            const Bytes out = unhex_profile(text, name);
            ASSERT_TRUE(std::equal(header.begin(), header.end(), out.begin()));
            const Bytes list(out.begin() + std::ptrdiff_t(header.size()), out.end());
            EXPECT_FALSE(has_jpeg(list));
            const std::vector<Resource> r = resources_of(list);
            // Six blocks went in. The ASSERT also guards the indexes 0 to 3 used below.
            ASSERT_EQ(r.size(), 4u) << "both thumbnails gone";
            EXPECT_EQ(r[0].data, iptc_record);
            EXPECT_EQ(read_exif_orientation_tag(r[1].data), 1);
            clean_xmp(std::string(r[2].data.begin(), r[2].data.end()));
            EXPECT_EQ(r[3].data, resolution);
            // The two cleaned blocks are taken from the output itself, as their contents were
            // checked above. What this adds is the exact framing of the whole list, including the
            // name "res".
            EXPECT_EQ(list, joined({resource_block(0x0404, "", iptc_record),
                                    resource_block(0x0422, "", r[1].data),
                                    resource_block(0x0424, "", r[2].data),
                                    resource_block(0x03ED, "res", resolution)}))
                << "ids, names, sizes and padding";
        };
    };
    // Expects a different treatment from clean_resources: under an Exif tag the thumbnail is
    // overwritten and its block stays, while in a resource profile the block is removed. Removing
    // bytes inside Exif would shift everything stored by offset after them.
    const auto raw_thumbnail_zeroed = [&](const Bytes& photoshop) {
        return [&, photoshop](const std::string& text) {
            const Bytes out = unhex_profile(text, "APP1");
            EXPECT_EQ(std::search(out.begin(), out.end(), raw_pixels.begin(), raw_pixels.end()),
                      out.end());
            EXPECT_EQ(read_exif_orientation_tag(out), 1);
            // Zeroed in place: the block and the resolution after it stay where they were.
            const Bytes kept = resource_block(0x03ED, "", resolution);
            EXPECT_NE(std::search(out.begin(), out.end(), kept.begin(), kept.end()), out.end());
            // The size is compared with a freshly built block that holds the same resources, so
            // any removed or added byte shows.
            ASSERT_EQ(out.size(), exif_block({6, false, false, photoshop}).size());
        };
    };
    // Each row holds a single chunk in one encoding and the check for its text. A profile left
    // with no blocks is still written, with a count of 0: the list that breaks off after its
    // thumbnail becomes an empty profile and not a missing chunk.
    const Case cases[] = {
        {"hex Photoshop resources",
         text_chunk(PngText::tEXt, "Raw profile type 8bim", hex_profile("8bim", resources)),
         clean_resources("8bim", {})},
        {"hex Photoshop resources in an IPTC profile, after the APP13 identifier",
         text_chunk(PngText::zTXt, "Raw profile type iptc",
                    hex_profile("iptc", joined({app13_header, resources}))),
         clean_resources("iptc", app13_header)},
        {"a resource list that breaks off after its thumbnail loses what follows the break",
         text_chunk(PngText::iTXtPacked, "Raw profile type 8bim",
                    hex_profile("8bim", joined({resource_block(0x040C, "", thumbnail_resource(1)),
                                                bytes_of("8BIX-not-a-block")}))),
         [](const std::string& text) { EXPECT_EQ(unhex_profile(text, "8bim"), Bytes{}); }},
        {"hex APP1 Exif whose Photoshop tag holds a thumbnail of raw pixels",
         text_chunk(PngText::tEXt, "Raw profile type APP1",
                    hex_profile("APP1", exif_block({6, false, false, photoshop_in_exif}))),
         raw_thumbnail_zeroed(photoshop_in_exif)},
        {"the same thumbnail block under the signature MeSa",
         text_chunk(PngText::tEXt, "Raw profile type APP1",
                    hex_profile("APP1", exif_block({6, false, false, photoshop_in_exif_mesa}))),
         raw_thumbnail_zeroed(photoshop_in_exif_mesa)},
        {"hex Exif in tEXt",
         text_chunk(PngText::tEXt, "Raw profile type exif", hex_profile("exif", exif)),
         hex_exif("exif")},
        {"hex Exif in zTXt",
         text_chunk(PngText::zTXt, "Raw profile type exif", hex_profile("exif", exif)),
         hex_exif("exif")},
        {"hex APP1 Exif, with its identifier, in compressed iTXt",
         [&] {
             // Built in a lambda that is called on the spot, because a table row can only hold
             // expressions.
             Bytes with_id = bytes_of(std::string("Exif\0\0", 6));
             with_id.insert(with_id.end(), exif.begin(), exif.end());
             return text_chunk(PngText::iTXtPacked, "Raw profile type APP1",
                               hex_profile("APP1", with_id));
         }(),
         hex_exif("APP1")},
        {"hex APP1 XMP",
         text_chunk(PngText::tEXt, "Raw profile type APP1", hex_profile("APP1", app1_xmp)),
         [&](const std::string& text) {
             const Bytes out = unhex_profile(text, "APP1");
             ASSERT_TRUE(std::equal(app1_xmp_header.begin(), app1_xmp_header.end(), out.begin()));
             clean_xmp(std::string(out.begin() + 29, out.end()));
         }},
        {"hex XMP",
         text_chunk(PngText::zTXt, "Raw profile type xmp", hex_profile("xmp", bytes_of(xmp))),
         [&](const std::string& text) {
             const Bytes out = unhex_profile(text, "xmp");
             clean_xmp(std::string(out.begin(), out.end()));
         }},
        {"XMP in tEXt", text_chunk(PngText::tEXt, "XML:com.adobe.xmp", xmp), clean_xmp},
        {"XMP in zTXt", text_chunk(PngText::zTXt, "XML:com.adobe.xmp", xmp), clean_xmp},
        {"XMP in plain iTXt, element form of the orientation",
         text_chunk(PngText::iTXtPlain, "XML:com.adobe.xmp",
                    xmp_with("", "<tiff:Orientation>6</tiff:Orientation><GImage:Data>" + kThumbB64 +
                                     "</GImage:Data>")),
         [](const std::string& text) {
             // An exact comparison: the whole GImage:Data element is gone, tags included, and only
             // the digit of the orientation changed.
             EXPECT_EQ(text, xmp_with("", "<tiff:Orientation>1</tiff:Orientation>"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Each chunk is passed alone, so the result cannot depend on an orientation stated in
        // another chunk.
        const Chunks out = chunks_for_saved_png({c.chunk});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(type_of(out[0]), type_of(c.chunk)) << "the chunk keeps its type";
        EXPECT_EQ(data_of(out[0])[0], data_of(c.chunk)[0]);
        c.check(text_of(out[0]));
    }
}

TEST(ChunksForSavedPng, MakerNotePreviewIsZeroedInPlace) {
    const Bytes exif = exif_block({6, false, true});
    // Shows that the fixture does hold a JPEG, without which the later check for its absence would
    // prove nothing.
    ASSERT_TRUE(has_jpeg(exif));
    const Chunks out = chunks_for_saved_png({make_png_chunk("eXIf", exif)});
    ASSERT_EQ(out.size(), 1u);
    const Bytes data = data_of(out[0]);
    EXPECT_EQ(out[0], make_png_chunk("eXIf", data)) << "length and CRC fit";
    ASSERT_EQ(data.size(), exif.size()) << "every offset stays valid";
    EXPECT_FALSE(has_jpeg(data));
    EXPECT_EQ(read_exif_orientation_tag(data), 1);
    // Only the preview's bytes changed: the maker note's own header and the directories stay.
    const Bytes preview = fake_jpeg(0x40);
    // Counts differing bytes. Preview bytes that were zero already do not count, hence an upper
    // limit: 75 for the preview and 1 for the orientation, which goes from 6 to 1.
    size_t changed = 0;
    for (size_t i = 0; i < data.size(); ++i)
        changed += data[i] != exif[i];
    EXPECT_LE(changed, preview.size() + 1) << "the preview and the orientation byte";
    // 56 is where exif_block puts the maker note when IFD0 has two entries. A change to that
    // layout must change this number too.
    EXPECT_EQ(std::string(data.begin() + 56, data.begin() + 61), "MAKER");
}

// Cut-short blocks, stray bytes and IPTC records in the profiles that hold resource blocks.
TEST(ChunksForSavedPng, PhotoshopProfilesKeepOnlyWholeBlocksAndRecords) {
    const Bytes resolution = resource_block(0x03ED, "", Bytes(16, 0x11));
    Bytes cut_thumbnail = resource_block(0x040C, "", thumbnail_resource(0x30));
    // The whole block is 12 + 103 + 1 = 116 bytes. After the cut 96 are left, but the size field
    // still says 103, so the block claims more than there is. The start of the JPEG survives, as
    // the next line makes sure.
    cut_thumbnail.resize(cut_thumbnail.size() - 20);  // the JPEG's end and more are missing
    ASSERT_TRUE(has_jpeg(cut_thumbnail));
    // Two records: one with a plain size, one with a size in four more bytes.
    const Bytes records = {0x1C, 2, 0, 0, 2, 0, 4,   0x1C, 2,  0x78,
                           0x80, 4, 0, 0, 0, 3, 'a', 'b',  'c'};
    const Bytes thumbnail = resource_block(0x040C, "", thumbnail_resource(0x60));
    // A JPEG stream where no picture belongs: left by the resource cleaning, found by the sweep.
    const Bytes stray_jpeg = resource_block(0x2710, "", fake_jpeg(0x60));
    Bytes stray_zeroed = stray_jpeg;
    // The block has a 12-byte header for its empty name, then the 75 bytes of the JPEG. The
    // padding byte after them is zero already.
    std::fill(stray_zeroed.begin() + 12, stray_zeroed.begin() + 12 + 75, 0);
    // A thumbnail block nested in another block's data, as a reader that searches finds it.
    Bytes nested_zeroed = thumbnail;
    // The inner block keeps its 12-byte header and loses all of its data. The outer block's size
    // field stays right because nothing is removed.
    std::fill(nested_zeroed.begin() + 12, nested_zeroed.end(), 0);
    struct Case {
        const char* rule;
        const char* type;  // of the raw profile
        Bytes in;
        std::optional<Bytes> out;  // the profile's bytes when written; nothing when left out
    };
    // The two kinds of content differ in how they treat a damaged end. After a whole resource
    // block the unreadable rest is dropped and the profile stays. After IPTC records, anything
    // other than records, blocks or zero padding drops the entire chunk. Bytes before the first
    // block also drop it, even when a readable block follows.
    const Case cases[] = {
        {"a thumbnail block cut short after a whole block", "8bim",
         joined({resolution, cut_thumbnail}), resolution},
        {"bytes that are no block after a whole block", "APP13",
         joined({bytes_of(std::string("Photoshop 3.0\0", 14)), resolution, bytes_of("rest")}),
         joined({bytes_of(std::string("Photoshop 3.0\0", 14)), resolution})},
        {"bytes before the first signature", "8bim", joined({bytes_of("junk"), thumbnail}),
         std::nullopt},
        {"bytes that are neither records nor blocks", "iptc", Bytes{1, 2, 3}, std::nullopt},
        {"the APP13 identifier without blocks after it", "APP13",
         joined({bytes_of(std::string("Photoshop 3.0\0", 14)), bytes_of("junk"), thumbnail}),
         std::nullopt},
        {"IPTC records", "iptc", records, records},
        {"IPTC records and zero padding", "8bim", joined({records, Bytes(3, 0)}),
         joined({records, Bytes(3, 0)})},
        {"IPTC records, then resource blocks with a thumbnail", "iptc",
         joined({records, thumbnail, resolution}), joined({records, resolution})},
        {"IPTC records around a resource list", "APP13", joined({records, thumbnail, records}),
         joined({records, records})},
        {"an IPTC record cut short", "iptc", Bytes(records.begin(), records.end() - 1),
         std::nullopt},
        {"IPTC records, then bytes that are neither", "iptc", joined({records, bytes_of("junk")}),
         std::nullopt},
        {"IPTC records, then a thumbnail block cut short", "iptc", joined({records, cut_thumbnail}),
         std::nullopt},
        {"a thumbnail block nested in another block", "8bim",
         joined({resource_block(0x2710, "", thumbnail), resolution}),
         joined({resource_block(0x2710, "", nested_zeroed), resolution})},
        {"a JPEG stream outside any thumbnail block", "8bim", joined({stray_jpeg, resolution}),
         joined({stray_zeroed, resolution})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::string keyword = std::string("Raw profile type ") + c.type;
        const Bytes chunk = text_chunk(PngText::tEXt, keyword, hex_profile(c.type, c.in));
        const Chunks out = chunks_for_saved_png({chunk});
        if (!c.out) {
            EXPECT_EQ(out, Chunks{});
            // Nothing was written, so there is no chunk to take apart below.
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        // When cleaning finds nothing to change, the chunk has to come back byte for byte and not
        // merely hold equal data.
        if (*c.out == c.in) {
            EXPECT_EQ(out[0], chunk) << "kept exactly";
        }
        const Bytes data = unhex_profile(text_of(out[0]), c.type);
        EXPECT_EQ(data, *c.out);
        EXPECT_FALSE(has_jpeg(data));
    }

    // Under Exif's Photoshop tag the list is cleaned in place: a thumbnail block that runs past
    // the end of the Exif block is zeroed from its signature on, whatever its picture's format.
    Bytes raw_thumbnail(28, 0);
    for (int i = 0; i < 48; ++i)
        raw_thumbnail.push_back(uint8_t(0xFA - i));
    // The data is 76 bytes, so the block has no padding and the cut takes the last 8 pixel bytes.
    // Without a JPEG in it, only the block's id shows that it is a thumbnail.
    Bytes cut_raw = resource_block(0x0409, "", raw_thumbnail);
    cut_raw.resize(cut_raw.size() - 8);
    Bytes cut_header = resource_block(0x040C, "", {});
    // The size field is gone too, so the code under test cannot work out where this block would
    // have ended.
    cut_header.resize(8);  // the signature, the id and part of the name
    for (const Bytes& cut : {cut_thumbnail, cut_raw, cut_header}) {
        // With no IFD1 thumbnail the Exif block ends exactly where the cut resource block ends.
        const Bytes exif = exif_block({6, false, false, joined({resolution, cut})});
        const Chunks out = chunks_for_saved_png({make_png_chunk("eXIf", exif)});
        ASSERT_EQ(out.size(), 1u);
        const Bytes data = data_of(out[0]);
        ASSERT_EQ(data.size(), exif.size()) << "every offset stays valid";
        EXPECT_FALSE(has_jpeg(data));
        // Holds because the cut block is the last thing in the Exif block. Everything from here on
        // must be zero, while the 28 bytes of the resolution block just before it must be
        // untouched.
        const size_t at = exif.size() - cut.size();
        EXPECT_TRUE(std::equal(resolution.begin(), resolution.end(),
                               data.begin() + std::ptrdiff_t(at - resolution.size())))
            << "the whole block before it stays";
        EXPECT_TRUE(std::all_of(data.begin() + std::ptrdiff_t(at), data.end(),
                                [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(read_exif_orientation_tag(data), 1);
    }
}

// `chunk` with `extra` put after its data (after the zlib stream of a compressed text chunk).
Bytes with_bytes_after(const Bytes& chunk, const Bytes& extra) {
    // The length and the CRC are computed again, so the chunk is valid as a PNG chunk and only its
    // contents are unusual.
    return make_png_chunk(type_of(chunk), joined({data_of(chunk), extra}));
}

TEST(ChunksForSavedPng, BytesAfterACompleteZlibStreamAreReadPastAndNotWrittenAgain) {
    const Bytes exif = exif_block({6, true, false});
    const std::string xmp =
        xmp_with(" tiff:Orientation=\"6\"", "<xmpGImg:image>" + kThumbB64 + "</xmpGImg:image>");
    const std::string clean = xmp_with(" tiff:Orientation=\"1\"", "");
    // Holds a JPEG start, so has_jpeg would find these bytes if they were copied into the output.
    const Bytes extra = {0, 0xFF, 0xD8, 0xFF, 'x'};
    // The chunk with bytes after its stream, and without them (whose cleaning the test above
    // checks).
    const auto both = [&](PngText kind, const std::string& keyword, const std::string& text) {
        // The pair gives the chunk with the extra bytes first and the plain one second; the loop
        // below relies on that order.
        const Bytes c = text_chunk(kind, keyword, text);
        return std::pair{with_bytes_after(c, extra), c};
    };
    const std::pair<const char*, std::pair<Bytes, Bytes>> cases[] = {
        {"XMP thumbnail in zTXt", both(PngText::zTXt, "XML:com.adobe.xmp", xmp)},
        {"XMP thumbnail in compressed iTXt", both(PngText::iTXtPacked, "XML:com.adobe.xmp", xmp)},
        {"hex Exif thumbnail in zTXt",
         both(PngText::zTXt, "Raw profile type exif", hex_profile("exif", exif))},
        {"hex Exif thumbnail in compressed iTXt",
         both(PngText::iTXtPacked, "Raw profile type APP1", hex_profile("APP1", exif))},
    };
    for (const auto& [rule, c] : cases) {
        SCOPED_TRACE(rule);
        const Chunks out = chunks_for_saved_png({c.first});
        ASSERT_EQ(out.size(), 1u);
        // The chunk without extra bytes serves as the reference, so the two may not differ in a
        // single byte once cleaned.
        EXPECT_EQ(out, chunks_for_saved_png({c.second})) << "cleaned, the extra bytes gone";
        EXPECT_NE(out[0], c.second) << "the thumbnail is gone";
        const std::string text = text_of(out[0]);
        EXPECT_EQ(text.find(kThumbB64), std::string::npos);
        EXPECT_FALSE(has_jpeg(bytes_of(text)));
        // Searches the chunk as stored. The extra bytes would stand there uncompressed, and
        // text_of would not show them, since inflating stops at the end of the stream.
        EXPECT_FALSE(has_jpeg(out[0])) << "nothing of the extra bytes left";
    }
    // Nothing to clean in the text: still written again without what follows the stream.
    const Bytes plain = text_chunk(PngText::zTXt, "XML:com.adobe.xmp", clean);
    // This text already states orientation 1 and has no thumbnail, so only the trailing bytes call
    // for a rewrite. The result must equal the plain chunk, its compressed stream included.
    EXPECT_EQ(chunks_for_saved_png({with_bytes_after(plain, extra)}), Chunks{plain});
    // A stream that does not end is damaged, whatever follows it: the chunk goes.
    Bytes cut = data_of(text_chunk(PngText::zTXt, "XML:com.adobe.xmp", xmp));
    // A zlib stream ends with a four-byte checksum. Cutting three bytes leaves the compressed data
    // whole but the checksum incomplete, and the bytes added afterwards fall into its place.
    cut.resize(cut.size() - 3);
    cut = make_png_chunk("zTXt", cut);
    EXPECT_EQ(chunks_for_saved_png({with_bytes_after(cut, extra)}), Chunks{});
}

TEST(ChunksForSavedPng, UnreadableChunksGoUnderKeywordsThatCarryPicturesAndStayUnderOthers) {
    const Bytes exif = exif_block({6, true, false});
    const std::string thumb_xmp = xmp_with("", "<xmpGImg:image>" + kThumbB64 + "</xmpGImg:image>");
    std::string stray = hex_profile("exif", exif);
    // One digit in the middle is replaced, so the length and the count line still look right and
    // only the character itself is wrong.
    stray[stray.size() / 2] = '#';
    const std::string hex = hex_profile("exif", exif);
    // The count line still gives the full size, so the profile has fewer digits than it promises.
    const std::string broken_off = hex.substr(0, hex.size() / 2);
    // Flips bits in the middle of the chunk and computes the CRC again, so the damage shows only
    // when the text is inflated and not in the chunk's framing.
    const auto damaged = [](Bytes c) {
        c[c.size() / 2] ^= 0x5A;
        return make_png_chunk(type_of(c), data_of(c));
    };
    Bytes cut_short = resource_block(0x040C, "", thumbnail_resource(2));
    cut_short.resize(cut_short.size() - 10);
    // The thumbnail text is also in an entity declaration, outside the elements and attributes
    // that the other XMP cases clean.
    const std::string doctype = "<!DOCTYPE x [<!ENTITY t \"" + kThumbB64 + "\">]>" + thumb_xmp;
    // The outer element is never closed, so this is not well-formed XML although the thumbnail
    // element inside it is complete.
    const std::string open_tag = "<a><xmpGImg:image>x</xmpGImg:image>";
    // zTXt whose compression byte names no known method.
    Bytes unknown_method = text_chunk(PngText::zTXt, "XML:com.adobe.xmp", thumb_xmp);
    // The chunk's data starts at 8, and sizeof counts the literal's closing zero just as the chunk
    // stores one after the keyword: 8 + 18 = 26 is the byte for the compression method.
    unknown_method[8 + sizeof("XML:com.adobe.xmp")] = 1;  // after the keyword's zero
    unknown_method = make_png_chunk("zTXt", data_of(unknown_method));

    struct Case {
        const char* rule;
        Bytes chunk;
        bool kept;  // as it came; otherwise left out
    };
    // The keyword decides first. Under an Exif, XMP or resource keyword, text that cannot be read
    // is left out; under other keywords even a readable Exif thumbnail stays. A readable profile
    // whose bytes are simply not Exif, such as {1, 2, 3}, also stays. The match ignores the case
    // of the profile type but needs the whole XMP keyword.
    const Case cases[] = {
        {"XMP with a tag left open", text_chunk(PngText::tEXt, "XML:com.adobe.xmp", open_tag),
         false},
        {"XMP with a document type declaration",
         text_chunk(PngText::iTXtPlain, "XML:com.adobe.xmp", doctype), false},
        {"XMP with a document type declaration, in a hex profile",
         text_chunk(PngText::tEXt, "Raw profile type xmp", hex_profile("xmp", bytes_of(doctype))),
         false},
        {"XMP with a tag left open, in hex Photoshop resources",
         text_chunk(PngText::tEXt, "Raw profile type 8bim",
                    hex_profile("8bim", resource_block(0x0424, "", bytes_of(open_tag)))),
         false},
        {"a hex profile broken off partway",
         text_chunk(PngText::tEXt, "Raw profile type exif", broken_off), false},
        {"a hex profile broken off partway, the type in capitals",
         text_chunk(PngText::zTXt, "Raw profile type EXIF", broken_off), false},
        {"a stray character among the hex digits",
         text_chunk(PngText::tEXt, "Raw profile type APP1", stray), false},
        {"hex Photoshop resources whose thumbnail block runs past the end",
         text_chunk(PngText::tEXt, "Raw profile type 8bim", hex_profile("8bim", cut_short)), false},
        {"damaged zlib data, hex Exif",
         damaged(text_chunk(PngText::zTXt, "Raw profile type exif", hex)), false},
        {"damaged zlib data, XMP",
         damaged(text_chunk(PngText::iTXtPacked, "XML:com.adobe.xmp", thumb_xmp)), false},
        {"damaged zlib data, hex IPTC",
         damaged(text_chunk(PngText::iTXtPacked, "Raw profile type iptc",
                            hex_profile("iptc", cut_short))),
         false},
        {"an unknown compression method", unknown_method, false},

        {"Photoshop resources without a thumbnail",
         text_chunk(PngText::tEXt, "Raw profile type 8bim",
                    hex_profile("8bim", resource_block(0x03ED, "", Bytes(15, 7)))),
         true},
        {"IPTC records",
         text_chunk(PngText::tEXt, "Raw profile type iptc",
                    hex_profile("iptc", {0x1C, 2, 0, 0, 2, 0, 4})),
         true},
        {"an Exif profile that holds no Exif block",
         text_chunk(PngText::tEXt, "Raw profile type exif", hex_profile("exif", {1, 2, 3})), true},
        {"hex Exif under an unrelated keyword",
         text_chunk(PngText::tEXt, "Comment", hex_profile("exif", exif)), true},
        {"damaged zlib data under an unrelated keyword",
         damaged(text_chunk(PngText::zTXt, "Comment", hex)), true},
        {"a broken hex profile of another type",
         text_chunk(PngText::tEXt, "Raw profile type icc", broken_off), true},
        {"unreadable XML under a keyword that only looks like XMP's",
         text_chunk(PngText::tEXt, "XML:com.adobe.xmp.old", open_tag), true},
        {"a chunk of another type", make_png_chunk("gAMA", Bytes{0, 0, 0xB1, 0x8F}), true},
    };
    // A kept chunk must come back unchanged, so none of these rows may be encoded anew.
    for (const Case& c : cases) {
        EXPECT_EQ(chunks_for_saved_png({c.chunk}), c.kept ? Chunks{c.chunk} : Chunks{}) << c.rule;
    }
    // A chunk that goes takes nothing else with it.
    const Bytes gama = make_png_chunk("gAMA", Bytes{0, 0, 0xB1, 0x8F});
    // Chunks on both sides of the dropped one show that the loop goes on after it and that what is
    // left keeps its order.
    EXPECT_EQ(chunks_for_saved_png(
                  {gama, text_chunk(PngText::tEXt, "XML:com.adobe.xmp", open_tag), gama}),
              (Chunks{gama, gama}));
}

// ---- Orientation from every chunk, pixel density, colour profile

TEST(PngMetadataOrientation, TheFirstChunkThatStatesOneDecides) {
    const auto xmp_chunk = [](int o) {
        return text_chunk(PngText::iTXtPlain, "XML:com.adobe.xmp",
                          xmp_with(" tiff:Orientation=\"" + std::to_string(o) + "\"", ""));
    };
    const auto hex_exif = [](int o) {
        return text_chunk(PngText::zTXt, "Raw profile type exif",
                          hex_profile("exif", exif_block({o, false, false})));
    };
    // Orientation 0 makes exif_block write another tag in its place, so this chunk is a readable
    // Exif block that states no orientation.
    const Bytes exif_without_tag = make_png_chunk("eXIf", exif_block({0, false, false}));
    struct Case {
        const char* rule;
        Chunks chunks;
        int orientation;
    };
    // The order of preference is the eXIf chunk, then Exif in hex text, then XMP, wherever each
    // stands in the list. A stated 1 counts as an answer: eXIf with 1 beats XMP with 6. Only a
    // missing tag passes the decision on, and with no answer at all the result is 1.
    const Case cases[] = {
        {"nothing", {}, 1},
        {"eXIf", {make_png_chunk("eXIf", exif_block({6, false, false}))}, 6},
        {"XMP only", {xmp_chunk(8)}, 8},
        {"hex Exif only", {hex_exif(5)}, 5},
        {"XMP in a hex profile",
         {text_chunk(PngText::tEXt, "Raw profile type xmp",
                     hex_profile("xmp", bytes_of(xmp_with(" tiff:Orientation=\"3\"", ""))))},
         3},
        {"eXIf says 1: XMP does not override it",
         {xmp_chunk(6), make_png_chunk("eXIf", exif_block({1, false, false}))},
         1},
        {"eXIf without the tag: the text chunks decide", {exif_without_tag, xmp_chunk(7)}, 7},
        {"Exif text before XMP, whatever the order", {xmp_chunk(7), hex_exif(2)}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(png_metadata_orientation(c.chunks), c.orientation) << c.rule;
}

Bytes icc_profile(const char* colour_space) {
    // The smallest layout of a profile: the 128-byte header and a four-byte tag count of zero. The
    // size field is big-endian, so 132 fits in its last byte.
    Bytes p(132, 0);
    p[3] = 132;
    // Copies four characters, so the name must have that many; hence the space in "RGB ". ICC
    // keeps the colour space at offset 16 and the signature "acsp" at 36.
    std::copy(colour_space, colour_space + 4, p.begin() + 16);
    std::copy_n("acsp", 4, p.begin() + 36);
    return p;
}

Bytes iccp_chunk(const Bytes& profile) {
    // The profile name, its closing zero and a zero for the compression method; the zlib stream
    // follows.
    Bytes d = bytes_of(std::string("ICC\0\0", 5));
    const Bytes z = deflated(profile);
    d.insert(d.end(), z.begin(), z.end());
    return make_png_chunk("iCCP", d);
}

TEST(ChunksForSavedPng, DensityTurnsWithThePixelsAndOnlyAnRgbProfileStays) {
    // Two big-endian densities and a unit byte: 0x0B13 is 2835 and 0x1626 is 5670 pixels per
    // metre. They differ, so a swap can be told from a plain copy.
    const Bytes phys = make_png_chunk("pHYs", Bytes{0, 0, 0x0B, 0x13, 0, 0, 0x16, 0x26, 1});
    const Bytes swapped = make_png_chunk("pHYs", Bytes{0, 0, 0x16, 0x26, 0, 0, 0x0B, 0x13, 1});
    const auto exif = [](int o) { return make_png_chunk("eXIf", exif_block({o, false, false})); };
    Bytes damaged_icc = iccp_chunk(icc_profile("GRAY"));
    // The last four bytes are the chunk's CRC and the four before them the zlib checksum, so this
    // damages the checksum. The CRC is not computed again. The profile says GRAY, yet it must
    // stay, because its colour space cannot be read reliably.
    damaged_icc[damaged_icc.size() - 6] ^= 0xFF;
    const Bytes gray = iccp_chunk(icc_profile("GRAY")), rgb = iccp_chunk(icc_profile("RGB "));
    const Bytes cmyk = iccp_chunk(icc_profile("CMYK"));

    struct Case {
        const char* rule;
        Chunks in;
        std::vector<std::string> types;
        std::optional<Bytes> phys;  // the pHYs chunk written, if any
    };
    // Orientations 6 and 8 are quarter turns, which exchange width and height, so the horizontal
    // and vertical densities change places. Orientation 3 is a half turn and leaves them alone.
    // The turn counts wherever it is stated, in XMP text just as in eXIf.
    const Case cases[] = {
        {"a quarter turn swaps the densities", {exif(6), phys}, {"eXIf", "pHYs"}, swapped},
        {"so does a turn stated only in XMP",
         {text_chunk(PngText::tEXt, "XML:com.adobe.xmp", xmp_with(" tiff:Orientation=\"8\"", "")),
          phys},
         {"tEXt", "pHYs"},
         swapped},
        {"a half turn does not", {exif(3), phys}, {"eXIf", "pHYs"}, phys},
        {"nor does no turn", {phys}, {"pHYs"}, phys},
        {"grey and CMYK profiles go, an RGB profile stays",
         {gray, rgb, cmyk, phys},
         {"iCCP", "pHYs"},
         phys},
        {"a profile that cannot be read stays", {damaged_icc}, {"iCCP"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const Chunks out = chunks_for_saved_png(c.in);
        std::vector<std::string> types;
        std::optional<Bytes> written;
        for (const Bytes& chunk : out) {
            // The types are compared as a list, which checks the number of chunks and their order
            // together.
            types.push_back(type_of(chunk));
            if (type_of(chunk) == "pHYs") written = chunk;
            if (type_of(chunk) == "iCCP") {
                // The list of types only shows that one iCCP chunk is left, not which one. This
                // rules out the grey profile.
                EXPECT_NE(chunk, gray) << c.rule;
            }
        }
        EXPECT_EQ(types, c.types) << c.rule;
        EXPECT_EQ(written, c.phys) << c.rule;
    }
}

}  // namespace
}  // namespace pixveil
