// Removing the embedded thumbnail from Exif blocks: both byte orders, the usual layouts, and
// blocks damaged or built to mislead.
#include "fileio/exif_thumbnail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace pixveil {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kAscii = 2, kShort = 3, kLong = 4, kRational = 5;

// Builds TIFF structures field by field in either byte order. Values longer than four bytes
// are placed right after their directory, as writers usually do.
class TiffBuilder {
  public:
    struct Field {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        Bytes value;  // already in the block's byte order
    };

    explicit TiffBuilder(bool big_endian) : big_(big_endian) {
        bytes = big_ ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
        append(u32(8));
    }

    Bytes u16(uint16_t v) const {
        return big_ ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)};
    }
    Bytes u32(uint32_t v) const {
        Bytes b = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        if (!big_) std::reverse(b.begin(), b.end());
        return b;
    }
    Field short_field(uint16_t tag, uint16_t v) const {
        Bytes value = u16(v);
        value.resize(4, 0);
        return {tag, kShort, 1, value};
    }
    Field long_field(uint16_t tag, uint32_t v) const { return {tag, kLong, 1, u32(v)}; }
    Field ascii_field(uint16_t tag, std::string_view text) const {
        Bytes value(text.begin(), text.end());
        value.push_back(0);
        const uint32_t count = uint32_t(value.size());
        if (value.size() < 4) value.resize(4, 0);
        return {tag, kAscii, count, value};
    }

    size_t append(const Bytes& b) {
        const size_t at = bytes.size();
        bytes.insert(bytes.end(), b.begin(), b.end());
        return at;
    }

    // Appends a directory and its out-of-line values; returns the directory's offset.
    size_t add_directory(const std::vector<Field>& fields) {
        const size_t at = append(u16(uint16_t(fields.size())));
        std::vector<size_t> pending;
        for (const Field& f : fields) {
            append(u16(f.tag));
            append(u16(f.type));
            append(u32(f.count));
            pending.push_back(append(f.value.size() <= 4 ? f.value : u32(0)));
        }
        append(u32(0));  // the next-directory link
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].value.size() <= 4) continue;
            if (bytes.size() % 2) append({0});  // word alignment
            set_u32(pending[i], uint32_t(append(fields[i].value)));
        }
        return at;
    }

    void set_u32(size_t at, uint32_t v) {
        const Bytes b = u32(v);
        std::copy(b.begin(), b.end(), bytes.begin() + at);
    }
    // Where the directory at `dir` keeps its link to the next one.
    size_t link_of(size_t dir) const {
        const size_t count =
            big_ ? (bytes[dir] << 8) | bytes[dir + 1] : (bytes[dir + 1] << 8) | bytes[dir];
        return dir + 2 + 12 * count;
    }
    // Where entry `i` of the directory at `dir` keeps its value or value offset.
    static size_t value_slot(size_t dir, size_t i) { return dir + 2 + 12 * i + 8; }

    Bytes bytes;

  private:
    bool big_;
};

// A recognisable stand-in for a JPEG thumbnail.
Bytes thumbnail_stream() {
    Bytes b = {0xFF, 0xD8};
    const std::string_view secret = "UNEDITED-PICTURE-PIXELS";
    for (int i = 0; i < 4; ++i)
        b.insert(b.end(), secret.begin(), secret.end());
    b.push_back(0xFF);
    b.push_back(0xD9);
    return b;
}

bool contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// Only zeroing and cutting off the tail are allowed: every byte that stays is the input's byte
// or 0, and nothing grows. Removing again finds nothing more to remove.
void expect_only_zeroed_or_cut(const Bytes& in, const Bytes& out, const std::string& what) {
    ASSERT_LE(out.size(), in.size()) << what;
    EXPECT_EQ(exif_without_thumbnail(out), out) << what << ": not idempotent";
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != in[i] && out[i] != 0) {
            ADD_FAILURE() << what << ": byte " << i << " rewritten";
            return;
        }
    }
}

// IFD0 (Make out of line, Orientation, a link to the Exif IFD), the Exif IFD (a date), and
// then, in this order, IFD1 and the JPEG thumbnail it points at.
Bytes rational(const TiffBuilder& t, uint32_t numerator, uint32_t denominator) {
    Bytes b = t.u32(numerator);
    for (uint8_t byte : t.u32(denominator))
        b.push_back(byte);
    return b;
}

struct Layout {
    TiffBuilder tiff;
    size_t ifd0 = 0, exif = 0, ifd1 = 0, jpeg = 0;
};

Layout usual_layout(bool big_endian) {
    Layout l{TiffBuilder(big_endian)};
    TiffBuilder& t = l.tiff;
    l.ifd0 = t.add_directory(
        {t.ascii_field(0x010F, "TestMaker"), t.short_field(0x0112, 6), t.long_field(0x8769, 0)});
    l.exif = t.add_directory({t.ascii_field(0x9003, "2026:12:31 05:00:00")});
    t.set_u32(TiffBuilder::value_slot(l.ifd0, 2), uint32_t(l.exif));
    l.ifd1 = t.add_directory({t.short_field(0x0103, 6),
                              t.long_field(0x0201, 0),
                              t.long_field(0x0202, uint32_t(thumbnail_stream().size())),
                              {0x011A, kRational, 1, rational(t, 72, 1)}});
    t.set_u32(t.link_of(l.ifd0), uint32_t(l.ifd1));
    l.jpeg = t.append(thumbnail_stream());
    t.set_u32(TiffBuilder::value_slot(l.ifd1, 1), uint32_t(l.jpeg));
    return l;
}

class ExifThumbnail : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(ByteOrders, ExifThumbnail, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "BigEndian" : "LittleEndian";
                         });

TEST_P(ExifThumbnail, BlockWithoutThumbnailIsUnchanged) {
    TiffBuilder t(GetParam());
    const size_t ifd0 = t.add_directory(
        {t.ascii_field(0x010F, "TestMaker"), t.short_field(0x0112, 1), t.long_field(0x8769, 0)});
    const size_t exif = t.add_directory({t.ascii_field(0x9003, "2026:12:31 05:00:00")});
    t.set_u32(TiffBuilder::value_slot(ifd0, 2), uint32_t(exif));
    EXPECT_EQ(exif_without_thumbnail(t.bytes), t.bytes);
}

TEST_P(ExifThumbnail, ThumbnailAtTheEndIsCutOff) {
    const Layout l = usual_layout(GetParam());
    const Bytes out = exif_without_thumbnail(l.tiff.bytes);

    Bytes expected(l.tiff.bytes.begin(), l.tiff.bytes.begin() + l.ifd1);
    const size_t link = l.tiff.link_of(l.ifd0);
    std::fill(expected.begin() + link, expected.begin() + link + 4, 0);
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(contains(out, {0xFF, 0xD8}));
}

TEST_P(ExifThumbnail, ThumbnailInTheMiddleIsZeroedAndEverythingElseStaysPut) {
    // IFD0, IFD1 and its JPEG, then the Exif IFD: nothing may move, since the Exif IFD is
    // addressed by absolute offset.
    TiffBuilder t(GetParam());
    const size_t ifd0 =
        t.add_directory({t.ascii_field(0x010F, "TestMaker"), t.long_field(0x8769, 0)});
    const size_t ifd1 = t.add_directory(
        {t.long_field(0x0201, 0), t.long_field(0x0202, uint32_t(thumbnail_stream().size()))});
    const size_t jpeg = t.append(thumbnail_stream());
    const size_t thumbnail_end = t.bytes.size();
    const size_t exif = t.add_directory({t.ascii_field(0x9003, "2026:12:31 05:00:00")});
    t.set_u32(TiffBuilder::value_slot(ifd0, 1), uint32_t(exif));
    t.set_u32(t.link_of(ifd0), uint32_t(ifd1));
    t.set_u32(TiffBuilder::value_slot(ifd1, 0), uint32_t(jpeg));

    const Bytes out = exif_without_thumbnail(t.bytes);
    Bytes expected = t.bytes;
    std::fill(expected.begin() + t.link_of(ifd0), expected.begin() + t.link_of(ifd0) + 4, 0);
    std::fill(expected.begin() + ifd1, expected.begin() + thumbnail_end, 0);
    EXPECT_EQ(out, expected);
}

TEST_P(ExifThumbnail, StripThumbnailsAreRemovedStripByStrip) {
    TiffBuilder t(GetParam());
    const size_t ifd0 = t.add_directory({t.short_field(0x0112, 1)});
    const Bytes strip_a(40, 0xAA), strip_b(24, 0xBB);
    // StripOffsets and StripByteCounts with two values each, stored out of line.
    Bytes offsets = t.u32(0), counts = t.u32(uint32_t(strip_a.size()));
    for (uint8_t byte : t.u32(0))
        offsets.push_back(byte);
    for (uint8_t byte : t.u32(uint32_t(strip_b.size())))
        counts.push_back(byte);
    const size_t ifd1 = t.add_directory({{0x0111, kLong, 2, offsets}, {0x0117, kLong, 2, counts}});
    const size_t kept_between = t.append(Bytes(6, 0x77));  // unreferenced bytes in between
    const size_t a = t.append(strip_a);
    const size_t b = t.append(strip_b);
    t.set_u32(t.link_of(ifd0), uint32_t(ifd1));
    // Patch the offsets array where the builder put it: right after IFD1's link field.
    const size_t offsets_at = t.link_of(ifd1) + 4;
    t.set_u32(offsets_at, uint32_t(a));
    t.set_u32(offsets_at + 4, uint32_t(b));

    const Bytes out = exif_without_thumbnail(t.bytes);
    expect_only_zeroed_or_cut(t.bytes, out, "strips");
    EXPECT_FALSE(contains(out, Bytes(8, 0xAA)));
    EXPECT_FALSE(contains(out, Bytes(8, 0xBB)));
    // Bytes that no directory points at are not the thumbnail's to remove.
    ASSERT_GE(out.size(), kept_between + 6);
    EXPECT_EQ(Bytes(out.begin() + kept_between, out.begin() + kept_between + 6), Bytes(6, 0x77));
}

TEST_P(ExifThumbnail, MisleadingThumbnailPointersNeverTouchKeptData) {
    struct Case {
        const char* rule;
        // Changes the usual layout; returns nothing.
        void (*mislead)(Layout&);
    };
    const std::vector<Case> cases = {
        {"a JPEG offset into IFD0's Make value",
         [](Layout& l) {
             const size_t make = l.ifd0 + 2 + 3 * 12 + 4;  // right after IFD0's link
             l.tiff.set_u32(TiffBuilder::value_slot(l.ifd1, 1), uint32_t(make));
         }},
        {"a JPEG length running far past the end",
         [](Layout& l) { l.tiff.set_u32(TiffBuilder::value_slot(l.ifd1, 2), 0xFFFFFFFFu); }},
        {"a JPEG offset past the end",
         [](Layout& l) { l.tiff.set_u32(TiffBuilder::value_slot(l.ifd1, 1), 0xFFFFFFF0u); }},
        {"a JPEG stream that starts at the header",
         [](Layout& l) {
             l.tiff.set_u32(TiffBuilder::value_slot(l.ifd1, 1), 0);
             l.tiff.set_u32(TiffBuilder::value_slot(l.ifd1, 2), uint32_t(l.ifd1));
         }},
        {"IFD1 chained to itself",
         [](Layout& l) { l.tiff.set_u32(l.tiff.link_of(l.ifd1), uint32_t(l.ifd1)); }},
        {"IFD1 chained back to IFD0",
         [](Layout& l) { l.tiff.set_u32(l.tiff.link_of(l.ifd1), uint32_t(l.ifd0)); }},
        {"the Exif IFD pointer looping to IFD0",
         [](Layout& l) { l.tiff.set_u32(TiffBuilder::value_slot(l.ifd0, 2), uint32_t(l.ifd0)); }},
        {"IFD1 whose entry count runs past the end",
         [](Layout& l) {
             const TiffBuilder& t = l.tiff;
             const Bytes count = t.u16(0xFFFF);
             std::copy(count.begin(), count.end(), l.tiff.bytes.begin() + l.ifd1);
         }},
    };
    for (const Case& c : cases) {
        Layout l = usual_layout(GetParam());
        c.mislead(l);
        const Bytes& in = l.tiff.bytes;
        const Bytes out = exif_without_thumbnail(in);
        expect_only_zeroed_or_cut(in, out, c.rule);
        // Header, IFD0 (link aside), its Make value and the Exif IFD with its date survive.
        ASSERT_GE(out.size(), l.ifd1) << c.rule;
        const size_t link = l.tiff.link_of(l.ifd0);
        EXPECT_TRUE(std::equal(in.begin(), in.begin() + link, out.begin())) << c.rule;
        EXPECT_TRUE(std::equal(in.begin() + link + 4, in.begin() + l.ifd1, out.begin() + link + 4))
            << c.rule;
        EXPECT_EQ(Bytes(out.begin() + link, out.begin() + link + 4), Bytes(4, 0)) << c.rule;
    }
}

TEST_P(ExifThumbnail, LinkToNowhereIsClearedAndNothingElseChanges) {
    for (uint32_t target : {0xFFFFFFFFu, 0x7FFFFFF0u}) {
        Layout l = usual_layout(GetParam());
        l.tiff.bytes.resize(l.ifd1);  // IFD1 and the JPEG are gone, the link still points there
        l.tiff.set_u32(l.tiff.link_of(l.ifd0), target);
        Bytes expected = l.tiff.bytes;
        l.tiff.set_u32(l.tiff.link_of(l.ifd0), target);
        std::fill(expected.begin() + l.tiff.link_of(l.ifd0),
                  expected.begin() + l.tiff.link_of(l.ifd0) + 4, 0);
        EXPECT_EQ(exif_without_thumbnail(l.tiff.bytes), expected) << target;
    }
}

TEST_P(ExifThumbnail, JpegStyleIdentifierBeforeTheHeaderIsUnderstood) {
    const Layout l = usual_layout(GetParam());
    Bytes block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), l.tiff.bytes.begin(), l.tiff.bytes.end());
    const Bytes out = exif_without_thumbnail(block);
    EXPECT_EQ(out.size(), 6 + l.ifd1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{'E', 'x', 'i', 'f', 0, 0}));
    EXPECT_FALSE(contains(out, {0xFF, 0xD8}));
}

TEST(ExifThumbnailUnreadable, BlocksWithoutAReadableIfd0AreReturnedAsGiven) {
    const Layout l = usual_layout(false);
    const Bytes good = l.tiff.bytes;
    struct Case {
        const char* rule;
        Bytes block;
    };
    const auto with = [&](size_t at, Bytes patch) {
        Bytes b = good;
        std::copy(patch.begin(), patch.end(), b.begin() + at);
        return b;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than the header", {'I', 'I', 42}},
        {"unknown byte order mark", with(0, {'I', 'M'})},
        {"wrong magic number", with(2, {43, 0})},
        {"IFD0 offset past the end", with(4, {0xF0, 0xFF, 0xFF, 0xFF})},
        {"IFD0 entry count running past the end", with(8, {0xFF, 0x7F})},
        {"cut inside IFD0, before its link", Bytes(good.begin(), good.begin() + l.ifd0 + 20)},
        {"an Exif identifier and nothing else", {'E', 'x', 'i', 'f', 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exif_without_thumbnail(c.block), c.block) << c.rule;
}

// ---- The PNG suite's Exif file, which carries a 663-byte JPEG thumbnail

Bytes read_fixture(const std::string& name) {
    std::ifstream in(std::string(PIXVEIL_FIXTURES_DIR) + "/pngsuite/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// exif2c08.png: the eXIf chunk starts at 33 and holds 978 bytes of big-endian TIFF; IFD0 at 8
// with 7 entries links (at 94) to IFD1 at 220, whose JPEG runs from 314 to 977.
constexpr size_t kExifChunkAt = 33, kExifLength = 978, kIfd0Link = 94, kIfd1 = 220;

TEST(ExifThumbnailSuite, RealThumbnailIsRemoved) {
    const Bytes file = read_fixture("exif2c08.png");
    const Bytes data(file.begin() + kExifChunkAt + 8,
                     file.begin() + kExifChunkAt + 8 + kExifLength);
    Bytes expected(data.begin(), data.begin() + kIfd1);
    std::fill(expected.begin() + kIfd0Link, expected.begin() + kIfd0Link + 4, 0);
    EXPECT_EQ(exif_without_thumbnail(data), expected);
}

TEST(ExifThumbnailSuite, ChunkGetsNewLengthAndCrc) {
    const Bytes file = read_fixture("exif2c08.png");
    const Bytes chunk(file.begin() + kExifChunkAt, file.begin() + kExifChunkAt + kExifLength + 12);
    const Bytes out = exif_chunk_without_thumbnail(chunk);
    ASSERT_EQ(out.size(), kIfd1 + 12);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{0, 0, 0, 220, 'e', 'X', 'I', 'f'}));
    // CRC of the rewritten type and data, computed independently with zlib.
    EXPECT_EQ(Bytes(out.end() - 4, out.end()), (Bytes{0xBE, 0x19, 0xF0, 0x81}));
}

TEST(ExifThumbnailSuite, ChunksThatNeedNoChangeComeBackByteForByte) {
    const Bytes file = read_fixture("exif2c08.png");
    Bytes exif(file.begin() + kExifChunkAt, file.begin() + kExifChunkAt + kExifLength + 12);
    struct Case {
        const char* rule;
        Bytes chunk;
    };
    Bytes no_thumbnail = exif;
    std::fill(no_thumbnail.begin() + 8 + kIfd0Link, no_thumbnail.begin() + 8 + kIfd0Link + 4, 0);
    std::fill(no_thumbnail.end() - 4, no_thumbnail.end(), 0x55);  // a wrong CRC stays wrong
    Bytes other_type = exif;
    other_type[4] = 'E';  // "EXIf" is not the Exif chunk
    Bytes length_mismatch = exif;
    length_mismatch[3] ^= 1;
    const std::vector<Case> cases = {
        {"no thumbnail link", no_thumbnail},
        {"another chunk type", other_type},
        {"a length field that does not match the bytes", length_mismatch},
        {"shorter than a chunk", Bytes(exif.begin(), exif.begin() + 11)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exif_chunk_without_thumbnail(c.chunk), c.chunk) << c.rule;
    }
}

TEST(ExifThumbnailSuite, EveryTruncationAndSingleByteDamageIsSafe) {
    // Outside data: whatever a byte says, the result only zeroes or cuts, never reads out of
    // bounds (run under the sanitizers to see the latter).
    const Bytes file = read_fixture("exif2c08.png");
    const Bytes data(file.begin() + kExifChunkAt + 8,
                     file.begin() + kExifChunkAt + 8 + kExifLength);
    for (size_t length = 0; length <= data.size(); ++length) {
        const Bytes cut(data.begin(), data.begin() + length);
        expect_only_zeroed_or_cut(cut, exif_without_thumbnail(cut), "cut");
    }
    for (size_t at = 0; at < data.size(); ++at) {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(data[at] + 1)}) {
            Bytes damaged = data;
            damaged[at] = value;
            expect_only_zeroed_or_cut(damaged, exif_without_thumbnail(damaged),
                                      "byte " + std::to_string(at));
        }
    }
}

}  // namespace
}  // namespace pixveil
