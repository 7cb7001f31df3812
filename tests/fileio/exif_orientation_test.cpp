// Tests of the Exif Orientation: turning pixels, reading the tag from crafted and damaged Exif
// blocks in both byte orders, finding it in real files of four containers, and resetting it.
#include "fileio/exif_orientation.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pixveil {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- Helpers

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

const std::filesystem::path kFixtures =
    std::filesystem::path(PIXVEIL_TEST_SOURCE_DIR) / "fixtures" / "orientation";

// One IFD entry: tag, type, count and the raw inline value bytes (4 for classic, 8 for BigTIFF),
// given as a number and written in the block's byte order at the value's natural size.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint64_t count;
    uint64_t value;
};

enum class Order { Little, Big };
enum class Flavour { Classic, BigTiff };

// Appends with resize and memcpy; vector::insert of a range trips a false stringop warning
// of this compiler.
void append(Bytes& b, std::span<const uint8_t> s) {
    const size_t n = b.size();
    b.resize(n + s.size());
    if (!s.empty()) std::memcpy(b.data() + n, s.data(), s.size());
}

void append(Bytes& b, const std::string& s) {
    append(b, std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

void put(Bytes& b, uint64_t v, int size, Order order) {
    for (int i = 0; i < size; ++i) {
        const int shift = order == Order::Little ? 8 * i : 8 * (size - 1 - i);
        b.push_back(uint8_t(v >> shift));
    }
}

// A TIFF structure whose IFD0 holds `entries`, optionally followed by an IFD1 with `next`.
Bytes make_tiff(Order order, const std::vector<Entry>& entries, Flavour flavour = Flavour::Classic,
                const std::vector<Entry>& next = {}) {
    Bytes b;
    b.push_back(order == Order::Little ? 'I' : 'M');
    b.push_back(order == Order::Little ? 'I' : 'M');
    const bool big = flavour == Flavour::BigTiff;
    const int count_size = big ? 8 : 2, offset_size = big ? 8 : 4, inline_size = big ? 8 : 4;
    put(b, big ? 43 : 42, 2, order);
    if (big) {
        put(b, 8, 2, order);
        put(b, 0, 2, order);
    }
    put(b, b.size() + offset_size, offset_size, order);
    auto write_ifd = [&](const std::vector<Entry>& list, bool has_next) {
        put(b, list.size(), count_size, order);
        for (const Entry& e : list) {
            put(b, e.tag, 2, order);
            put(b, e.type, 2, order);
            put(b, e.count, big ? 8 : 4, order);
            // A SHORT value is left-justified in the inline field, as the format requires.
            const int value_size = e.type == 3 ? 2 : 4;
            put(b, e.value, value_size, order);
            put(b, 0, inline_size - value_size, order);
        }
        put(b, has_next ? b.size() + offset_size : 0, offset_size, order);
    };
    write_ifd(entries, !next.empty());
    if (!next.empty()) write_ifd(next, false);
    return b;
}

Entry orientation_entry(uint64_t value, uint16_t type = 3, uint64_t count = 1) {
    return {274, type, count, value};
}

Bytes with_exif_prefix(Bytes tiff) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    append(b, tiff);
    return b;
}

// A 3 x 2 picture whose pixels are labelled A..F row by row (red byte = label, alpha varies so
// every byte of a pixel is checked to move together).
RgbaImage labelled_3x2() {
    RgbaImage img{3, 2, {}};
    for (char c : std::string("ABCDEF")) {
        img.pixels.insert(img.pixels.end(),
                          {uint8_t(c), uint8_t(c + 1), uint8_t(c + 2), uint8_t(c + 3)});
    }
    return img;
}

// The labels of a picture made from labelled_3x2(), row by row, rows split by '/'.
std::string labels(const RgbaImage& img) {
    std::string s;
    for (uint32_t y = 0; y < img.height; ++y) {
        if (y > 0) s += '/';
        for (uint32_t x = 0; x < img.width; ++x) {
            const uint8_t* p = &img.pixels[img.offset(x, y)];
            const bool intact = p[1] == p[0] + 1 && p[2] == p[0] + 2 && p[3] == p[0] + 3;
            s += intact ? char(p[0]) : '?';
        }
    }
    return s;
}

// ---- Turning pixels

TEST(ApplyExifOrientation, TurnsEveryOrientationAsTheExifDefinitionsSay) {
    // Stored picture: A B C / D E F. Each expected layout is what a viewer shows: the row and
    // column named by the tag's value (0th row, 0th column) end up at that visual side.
    struct Case {
        int orientation;
        const char* shown;
    };
    const Case cases[] = {
        {1, "ABC/DEF"},   // top-left: unchanged
        {2, "CBA/FED"},   // top-right: mirrored left to right
        {3, "FED/CBA"},   // bottom-right: turned 180 degrees
        {4, "DEF/ABC"},   // bottom-left: mirrored top to bottom
        {5, "AD/BE/CF"},  // left-top: transposed
        {6, "DA/EB/FC"},  // right-top: turned 90 degrees clockwise
        {7, "FC/EB/DA"},  // right-bottom: transversed
        {8, "CF/BE/AD"},  // left-bottom: turned 90 degrees counter-clockwise
        {0, "ABC/DEF"},   // undefined values leave the picture alone
        {9, "ABC/DEF"},  {-1, "ABC/DEF"},
    };
    for (const Case& c : cases) {
        const RgbaImage out = apply_exif_orientation(labelled_3x2(), c.orientation);
        EXPECT_EQ(labels(out), c.shown) << "orientation " << c.orientation;
        EXPECT_EQ(out.pixels.size(), size_t(out.width) * out.height * 4);
    }
}

// The turns work in blocks and pieces of rows: every pixel lands where the 3 x 2 case above
// puts it, on pictures whose sides are not multiples of a block, span several blocks, have an
// odd middle row or column, or have rows longer than a piece.
TEST(ApplyExifOrientation, EveryPixelLandsWhereItsOrientationPutsIt) {
    struct Size {
        uint32_t width, height;
    };
    for (const Size size :
         {Size{131, 70}, Size{65, 129}, Size{64, 64}, Size{1, 67}, Size{67, 1}, Size{1500, 3}}) {
        const uint32_t w = size.width, h = size.height;
        RgbaImage stored{w, h, Bytes(size_t(w) * h * 4)};
        for (size_t i = 0; i < stored.pixels.size(); ++i)
            stored.pixels[i] = uint8_t((i * 2654435761u) >> 11);
        for (int o = 2; o <= 8; ++o) {
            const RgbaImage out = apply_exif_orientation(stored, o);
            const bool turned = o >= 5;
            ASSERT_EQ(out.width, turned ? h : w) << o;
            ASSERT_EQ(out.height, turned ? w : h) << o;
            size_t wrong = 0;
            for (uint32_t y = 0; y < out.height; ++y) {
                for (uint32_t x = 0; x < out.width; ++x) {
                    // The stored pixel shown at (x, y).
                    const uint32_t sx[9] = {0, 0, w - 1 - x, w - 1 - x, x,
                                            y, y, w - 1 - y, w - 1 - y};
                    const uint32_t sy[9] = {0, 0,         y,         h - 1 - y, h - 1 - y,
                                            x, h - 1 - x, h - 1 - x, x};
                    wrong += std::memcmp(&out.pixels[out.offset(x, y)],
                                         &stored.pixels[stored.offset(sx[o], sy[o])], 4) != 0;
                }
            }
            EXPECT_EQ(wrong, 0u) << "orientation " << o << ", " << w << " x " << h;
        }
    }
}

TEST(ApplyExifOrientation, DegeneratePicturesSurviveEveryOrientation) {
    for (int o = 1; o <= 8; ++o) {
        // An empty picture stays empty (with its sides swapped by 5..8).
        const RgbaImage empty = apply_exif_orientation(RgbaImage{0, 5, {}}, o);
        EXPECT_TRUE(empty.pixels.empty()) << o;
        EXPECT_EQ(empty.width * empty.height, 0u) << o;
        // A single row becomes a single column for the quarter turns.
        RgbaImage row{4, 1, Bytes(16)};
        for (int i = 0; i < 16; ++i)
            row.pixels[i] = uint8_t(i);
        const RgbaImage out = apply_exif_orientation(row, o);
        EXPECT_EQ(out.width, o >= 5 ? 1u : 4u) << o;
        EXPECT_EQ(out.height, o >= 5 ? 4u : 1u) << o;
        // Applying the inverse turn gives the stored picture back.
        const int inverse[9] = {0, 1, 2, 3, 4, 5, 8, 7, 6};
        EXPECT_EQ(apply_exif_orientation(out, inverse[o]), row) << o;
    }
}

// ---- Reading the tag

TEST(ReadExifOrientation, ReadsWellFormedBlocks) {
    struct Case {
        const char* what;
        Bytes block;
        int expected;
    };
    const Case cases[] = {
        {"little-endian SHORT", make_tiff(Order::Little, {orientation_entry(6)}), 6},
        {"big-endian SHORT", make_tiff(Order::Big, {orientation_entry(8)}), 8},
        {"with the Exif prefix of JPEG APP1",
         with_exif_prefix(make_tiff(Order::Big, {orientation_entry(3)})), 3},
        {"after other tags",
         make_tiff(Order::Little, {{256, 3, 1, 640}, {257, 3, 1, 480}, orientation_entry(5)}), 5},
        {"LONG instead of SHORT", make_tiff(Order::Big, {orientation_entry(7, 4)}), 7},
        {"BigTIFF little-endian",
         make_tiff(Order::Little, {orientation_entry(2)}, Flavour::BigTiff), 2},
        {"BigTIFF big-endian", make_tiff(Order::Big, {orientation_entry(4)}, Flavour::BigTiff), 4},
        {"two values inline: the first counts",
         make_tiff(Order::Little, {orientation_entry(6, 3, 2)}), 6},
        {"duplicate entries: the first counts",
         make_tiff(Order::Little, {orientation_entry(8), orientation_entry(6)}), 8},
        {"no Orientation", make_tiff(Order::Little, {{256, 3, 1, 640}}), 1},
        {"Orientation only in IFD1 (the thumbnail's)",
         make_tiff(Order::Little, {{256, 3, 1, 640}}, Flavour::Classic, {orientation_entry(6)}), 1},
        {"value 0", make_tiff(Order::Little, {orientation_entry(0)}), 1},
        {"value 9", make_tiff(Order::Big, {orientation_entry(9)}), 1},
        {"value 65535", make_tiff(Order::Big, {orientation_entry(65535)}), 1},
        {"LONG 0x10006 is not 6", make_tiff(Order::Little, {orientation_entry(0x10006, 4)}), 1},
        {"wrong type (ASCII)", make_tiff(Order::Little, {orientation_entry(6, 2)}), 1},
        {"count 0", make_tiff(Order::Little, {orientation_entry(6, 3, 0)}), 1},
        {"count too large for an inline value",
         make_tiff(Order::Little, {orientation_entry(6, 3, 3)}), 1},
        {"empty", {}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_exif_orientation(c.block), c.expected) << c.what;
}

TEST(ReadExifOrientation, DamagedBlocksGiveOneWithoutReadingOutside) {
    const Bytes good = make_tiff(Order::Little, {{256, 3, 1, 640}, orientation_entry(6)});
    std::vector<std::pair<std::string, Bytes>> cases;

    // Every truncation: the tag is found only when its whole entry is inside. The copy is
    // exactly as long as the cut, so a read past it is caught by the sanitizer build.
    const size_t entry_end = 8 + 2 + 2 * 12;
    for (size_t n = 0; n < good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + n);
        EXPECT_EQ(read_exif_orientation(cut), n >= entry_end ? 6 : 1) << "cut at " << n;
    }

    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + at);
        return b;
    };
    cases.push_back({"IFD0 offset past the end", patched(4, {0xF0, 0, 0, 0})});
    cases.push_back({"IFD0 offset at the very end", patched(4, {uint8_t(good.size()), 0, 0, 0})});
    cases.push_back({"IFD0 offset 0xFFFFFFFF", patched(4, {0xFF, 0xFF, 0xFF, 0xFF})});
    cases.push_back({"IFD0 offset into the header", patched(4, {0, 0, 0, 0})});
    cases.push_back({"bad byte-order mark", patched(0, {'I', 'M'})});
    cases.push_back({"bad version", patched(2, {41, 0})});
    Bytes big = make_tiff(Order::Big, {orientation_entry(6)}, Flavour::BigTiff);
    Bytes huge_offset = big;
    std::fill(huge_offset.begin() + 8, huge_offset.begin() + 16, 0xFF);
    cases.push_back({"BigTIFF offset 2^64 - 1", huge_offset});
    Bytes bad_offset_size = big;
    bad_offset_size[5] = 4;
    cases.push_back({"BigTIFF with offset size 4", bad_offset_size});

    for (const auto& [what, block] : cases)
        EXPECT_EQ(read_exif_orientation(block), 1) << what;

    // An entry count beyond the data is capped by the room left, so the entries that are
    // there are still read and none past the end.
    EXPECT_EQ(read_exif_orientation(patched(8, {0xFF, 0xFF})), 6);
    Bytes huge_count = big;
    std::fill(huge_count.begin() + 16, huge_count.begin() + 24, 0xFF);
    EXPECT_EQ(read_exif_orientation(huge_count), 6);
}

// ---- Finding the tag in files

TEST(FindExifOrientation, FindsTheTagInFilesOfEveryContainer) {
    // exiftool wrote each file: PNG "eXIf", JPEG APP1, WebP "EXIF" in VP8X, TIFF IFD0.
    for (const char* ext : {"png", "jpg", "webp", "tif"}) {
        for (int o = 1; o <= 8; ++o) {
            const std::string name = "blocks_" + std::to_string(o) + "." + ext;
            const Bytes file = read_file(kFixtures / name);
            EXPECT_EQ(find_exif_orientation(file, ext), o) << name;
        }
    }
}

TEST(FindExifOrientation, ChoosesTheContainerByExtensionOnly) {
    const Bytes png = read_file(kFixtures / "blocks_6.png");
    const Bytes jpg = read_file(kFixtures / "blocks_6.jpg");
    const Bytes tif = read_file(kFixtures / "blocks_6.tif");
    struct Case {
        const char* what;
        const Bytes& file;
        const char* ext;
        int expected;
    };
    const Case cases[] = {
        {"upper-case extension", jpg, "JPG", 6},
        {"mixed-case extension", png, "Png", 6},
        {"jpeg spelled out", jpg, "jpeg", 6},
        {"tiff spelled out", tif, "TIFF", 6},
        {"PNG bytes named .jpg", png, "jpg", 1},
        {"JPEG bytes named .png", jpg, "png", 1},
        {"JPEG bytes named .tif", jpg, "tif", 1},
        {"JPEG bytes named .webp", jpg, "webp", 1},
        {"an extension without a container", jpg, "gif", 1},
        {"no extension", jpg, "", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_exif_orientation(c.file, c.ext), c.expected) << c.what;
}

TEST(FindExifOrientation, TruncatedFilesNeverReadOutside) {
    // Every cut of every container: the answer is 1 or the real value, never a crash.
    for (const char* ext : {"png", "jpg", "webp", "tif"}) {
        const Bytes file = read_file(kFixtures / (std::string("blocks_6.") + ext));
        for (size_t n = 0; n < file.size(); ++n) {
            const Bytes cut(file.begin(), file.begin() + n);
            const int o = find_exif_orientation(cut, ext);
            EXPECT_TRUE(o == 1 || o == 6) << ext << " cut at " << n;
        }
    }
}

// Wraps an Exif block in the smallest container of each kind.
Bytes jpeg_with_segments(const std::vector<std::pair<uint8_t, Bytes>>& segments, bool scan_first) {
    Bytes f = {0xFF, 0xD8};
    if (scan_first) f.insert(f.end(), {0xFF, 0xDA, 0x00, 0x02});
    for (const auto& [marker, data] : segments) {
        f.insert(f.end(),
                 {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)});
        append(f, data);
    }
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
}

Bytes png_chunk(const char* type, const Bytes& data, uint32_t declared_length) {
    Bytes c;
    put(c, declared_length, 4, Order::Big);
    append(c, std::span(reinterpret_cast<const uint8_t*>(type), 4));
    append(c, data);
    put(c, 0, 4, Order::Big);  // the CRC is not checked when reading the tag
    return c;
}

Bytes png_with(const std::vector<Bytes>& chunks) {
    Bytes f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const Bytes& c : chunks)
        append(f, c);
    return f;
}

Bytes webp_with(const std::vector<std::pair<std::string, Bytes>>& chunks, uint32_t riff_size = 0) {
    Bytes body = {'W', 'E', 'B', 'P'};
    for (const auto& [fourcc, data] : chunks) {
        append(body, fourcc);
        put(body, data.size(), 4, Order::Little);
        append(body, data);
        if (data.size() % 2) body.push_back(0);
    }
    Bytes f = {'R', 'I', 'F', 'F'};
    put(f, riff_size ? riff_size : body.size(), 4, Order::Little);
    append(f, body);
    return f;
}

TEST(FindExifOrientation, WalksEachContainerCorrectly) {
    const Bytes le6 = make_tiff(Order::Little, {orientation_entry(6)});
    const Bytes be8 = make_tiff(Order::Big, {orientation_entry(8)});
    const Bytes odd = [&] {  // an odd-sized block, so the WebP chunk after it needs padding
        Bytes b = le6;
        b.push_back(0);
        return b;
    }();
    struct Case {
        const char* what;
        Bytes file;
        const char* ext;
        int expected;
    };
    const Case cases[] = {
        {"JPEG: Exif after an APP0 and a non-Exif APP1",
         jpeg_with_segments({{0xE0, {'J', 'F', 'I', 'F', 0}},
                             {0xE1, {'h', 't', 't', 'p', ':'}},
                             {0xE1, with_exif_prefix(be8)}},
                            false),
         "jpg", 8},
        {"JPEG: little-endian Exif", jpeg_with_segments({{0xE1, with_exif_prefix(le6)}}, false),
         "jpg", 6},
        {"JPEG: APP1 without the Exif prefix", jpeg_with_segments({{0xE1, le6}}, false), "jpg", 1},
        {"JPEG: Exif in APP2 is not Exif",
         jpeg_with_segments({{0xE2, with_exif_prefix(le6)}}, false), "jpg", 1},
        {"JPEG: an APP1 after the scan is not looked at",
         jpeg_with_segments({{0xE1, with_exif_prefix(le6)}}, true), "jpg", 1},
        {"PNG: eXIf after IDAT",
         png_with({png_chunk("IDAT", {1, 2}, 2), png_chunk("eXIf", be8, uint32_t(be8.size()))}),
         "png", 8},
        {"PNG: eXIf with the Exif prefix",
         png_with({png_chunk("eXIf", with_exif_prefix(le6), uint32_t(le6.size() + 6))}), "png", 6},
        {"PNG: eXIf after IEND is not looked at",
         png_with({png_chunk("IEND", {}, 0), png_chunk("eXIf", le6, uint32_t(le6.size()))}), "png",
         1},
        {"PNG: lower-case exif is another chunk",
         png_with({png_chunk("exif", le6, uint32_t(le6.size()))}), "png", 1},
        {"PNG: a chunk length that runs past the end",
         png_with(
             {png_chunk("tEXt", {}, 0xFFFFFFF0), png_chunk("eXIf", le6, uint32_t(le6.size()))}),
         "png", 1},
        {"PNG: eXIf whose length runs past the end",
         png_with({png_chunk("eXIf", le6, uint32_t(le6.size() + 100))}), "png", 1},
        {"WebP: EXIF after an odd-sized chunk",
         webp_with({{"VP8X", Bytes(10)}, {"ICCP", Bytes(3)}, {"EXIF", be8}}), "webp", 8},
        {"WebP: odd-sized EXIF", webp_with({{"VP8X", Bytes(10)}, {"EXIF", odd}}), "webp", 6},
        {"WebP: EXIF outside the declared RIFF size",
         webp_with({{"VP8X", Bytes(10)}, {"EXIF", le6}}, 4 + 18), "webp", 1},
        {"WebP: RIFF size far beyond the file", webp_with({{"EXIF", le6}}, 0xFFFFFFFF), "webp", 6},
        {"WebP: lower-case exif is another chunk", webp_with({{"exif", le6}}), "webp", 1},
        {"TIFF: big-endian file", be8, "tiff", 8},
        {"TIFF: the Exif prefix is not part of a TIFF file", with_exif_prefix(le6), "tif", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_exif_orientation(c.file, c.ext), c.expected) << c.what;
}

TEST(FindExifOrientation, MarkerRunsAndHugeLengthsEndTheJpegScan) {
    // A long run of fill bytes and stand-alone markers before the Exif is walked over.
    Bytes f = {0xFF, 0xD8};
    for (int i = 0; i < 1000; ++i)
        f.insert(f.end(), {0xFF, 0xFF, 0xD0});
    const Bytes app1 = jpeg_with_segments(
        {{0xE1, with_exif_prefix(make_tiff(Order::Big, {orientation_entry(5)}))}}, false);
    f.insert(f.end(), app1.begin() + 2, app1.end());
    EXPECT_EQ(find_exif_orientation(f, "jpeg"), 5);
    // A segment length of 0 or 1 cannot advance the scan and ends it.
    for (uint8_t length : {0, 1}) {
        Bytes bad = {0xFF, 0xD8, 0xFF, 0xE0, 0, length, 0xFF, 0xE1, 0, 0};
        EXPECT_EQ(find_exif_orientation(bad, "jpg"), 1);
    }
    // Bytes between segments that are not a marker end the scan.
    EXPECT_EQ(find_exif_orientation(Bytes{0xFF, 0xD8, 0x00, 0xE1, 0, 4, 0, 0}, "jpg"), 1);
}

// ---- Resetting the tag

TEST(ExifWithOrientationReset, SetsEveryOrientationToOneAndNothingElse) {
    struct Case {
        const char* what;
        Bytes block;
    };
    const Case cases[] = {
        {"little-endian SHORT", make_tiff(Order::Little, {{256, 3, 1, 640}, orientation_entry(6)})},
        {"big-endian SHORT", make_tiff(Order::Big, {orientation_entry(8), {257, 3, 1, 480}})},
        {"big-endian LONG", make_tiff(Order::Big, {orientation_entry(7, 4)})},
        {"little-endian LONG", make_tiff(Order::Little, {orientation_entry(3, 4)})},
        {"with the Exif prefix", with_exif_prefix(make_tiff(Order::Big, {orientation_entry(6)}))},
        {"BigTIFF", make_tiff(Order::Big, {orientation_entry(5)}, Flavour::BigTiff)},
        {"two entries", make_tiff(Order::Little, {orientation_entry(6), orientation_entry(8)})},
        {"an undefined value", make_tiff(Order::Big, {orientation_entry(0x0900)})},
    };
    for (const Case& c : cases) {
        const Bytes out = exif_with_orientation_reset(c.block);
        ASSERT_EQ(out.size(), c.block.size()) << c.what;
        EXPECT_EQ(read_exif_orientation(out), 1) << c.what;
        // Only the bytes of Orientation values differ, and each differing byte is now 0 or 1.
        size_t changed = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] != c.block[i]) {
                ++changed;
                EXPECT_LE(out[i], 1) << c.what << " byte " << i;
            }
        }
        EXPECT_GT(changed, 0u) << c.what;
    }
    // The first value field, read as a number in the block's order, is exactly 1.
    const Bytes be = exif_with_orientation_reset(make_tiff(Order::Big, {orientation_entry(6)}));
    EXPECT_EQ(be[18], 0);
    EXPECT_EQ(be[19], 1);
    const Bytes le = exif_with_orientation_reset(make_tiff(Order::Little, {orientation_entry(6)}));
    EXPECT_EQ(le[18], 1);
    EXPECT_EQ(le[19], 0);
    // The IFD1 (thumbnail) entry is not IFD0's and stays.
    const Bytes two_ifds =
        make_tiff(Order::Little, {orientation_entry(6)}, Flavour::Classic, {orientation_entry(6)});
    const Bytes reset = exif_with_orientation_reset(two_ifds);
    EXPECT_EQ(reset[18], 1);
    EXPECT_EQ(reset[8 + 2 + 12 + 4 + 2 + 8], 6);
}

TEST(ExifWithOrientationReset, LeavesBlocksWithoutATagAsTheyAre) {
    Bytes garbage(64);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 37);
    const Bytes cases[] = {
        {},
        garbage,
        make_tiff(Order::Little, {{256, 3, 1, 640}}),
        make_tiff(Order::Little, {orientation_entry(6, 2)}),  // wrong type: not ours to touch
        [] {
            Bytes cut = make_tiff(Order::Big, {orientation_entry(6)});
            cut.resize(cut.size() - 10);
            return cut;
        }(),
    };
    for (const Bytes& block : cases)
        EXPECT_EQ(exif_with_orientation_reset(block), block);
}

uint32_t crc_of(const Bytes& chunk) {
    return uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 8)));
}

uint32_t stored_crc(const Bytes& chunk) {
    const size_t n = chunk.size();
    return uint32_t(chunk[n - 4]) << 24 | uint32_t(chunk[n - 3]) << 16 |
           uint32_t(chunk[n - 2]) << 8 | chunk[n - 1];
}

TEST(PngExifChunkWithOrientationReset, PatchesTheDataAndRecomputesTheCrc) {
    // The chunk exiftool wrote into a real file, whole.
    const Bytes file = read_file(kFixtures / "blocks_6.png");
    Bytes chunk;
    for (size_t pos = 8; pos + 12 <= file.size();) {
        const uint32_t n =
            uint32_t(file[pos]) << 24 | file[pos + 1] << 16 | file[pos + 2] << 8 | file[pos + 3];
        if (std::memcmp(&file[pos + 4], "eXIf", 4) == 0) {
            chunk.assign(file.begin() + pos, file.begin() + pos + 12 + n);
            break;
        }
        pos += 12 + n;
    }
    ASSERT_FALSE(chunk.empty());
    ASSERT_EQ(stored_crc(chunk), crc_of(chunk));

    const Bytes out = png_exif_chunk_with_orientation_reset(chunk);
    ASSERT_EQ(out.size(), chunk.size());
    EXPECT_EQ(read_exif_orientation(std::span(out).subspan(8, out.size() - 12)), 1);
    EXPECT_EQ(stored_crc(out), crc_of(out));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, chunk.begin()));  // length and type
}

TEST(PngExifChunkWithOrientationReset, LeavesOtherChunksByteForByte) {
    const Bytes le6 = make_tiff(Order::Little, {orientation_entry(6)});
    const Bytes no_tag = make_tiff(Order::Little, {{256, 3, 1, 640}});
    const Bytes cases[] = {
        png_chunk("tEXt", le6, uint32_t(le6.size())),        // another type
        png_chunk("EXIF", le6, uint32_t(le6.size())),        // case matters
        png_chunk("eXIf", le6, uint32_t(le6.size() + 1)),    // length beyond the chunk
        png_chunk("eXIf", le6, uint32_t(le6.size() - 1)),    // length short of the chunk
        png_chunk("eXIf", no_tag, uint32_t(no_tag.size())),  // nothing to reset: CRC kept
        png_chunk("eXIf", Bytes(3), 3),
        Bytes(11),
        {},
    };
    for (const Bytes& chunk : cases)
        EXPECT_EQ(png_exif_chunk_with_orientation_reset(chunk), chunk);
}

}  // namespace
}  // namespace pixveil
