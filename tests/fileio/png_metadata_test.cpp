// Capturing metadata chunks from PNG files and inserting them into encoded PNG streams.
#include "fileio/png_metadata.h"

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

Bytes read_fixture(const std::string& name) {
    std::ifstream in(std::string(PIXVEIL_FIXTURES_DIR) + "/pngsuite/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes signature() {
    return Bytes(kPngSignature.begin(), kPngSignature.end());
}

// A chunk built by hand. The CRC field is a visible marker rather than a real CRC: neither
// operation may check or recompute it.
Bytes chunk(std::string_view type, std::string_view data, std::string_view crc = "CRC!") {
    Bytes out;
    const uint32_t n = uint32_t(data.size());
    out = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), crc.begin(), crc.end());
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::string type_of(const Bytes& whole_chunk) {
    return std::string(whole_chunk.begin() + 4, whole_chunk.begin() + 8);
}

std::vector<std::string> types_of(const std::vector<Bytes>& chunks) {
    std::vector<std::string> types;
    for (const Bytes& c : chunks)
        types.push_back(type_of(c));
    return types;
}

// Offset of the first occurrence of `type` as a chunk type in `bytes`, found by plain search.
size_t chunk_offset(const Bytes& bytes, std::string_view type) {
    const auto it = std::search(bytes.begin() + 8, bytes.end(), type.begin(), type.end());
    return size_t(it - bytes.begin()) - 4;
}

// ---- Capture from the PNG suite

struct SuiteCase {
    const char* file;
    std::vector<std::string> types;  // listed independently with a chunk dump of the file
};

TEST(CapturePngMetadata, SuiteFilesGiveTheirKeptChunksInFileOrder) {
    const std::vector<SuiteCase> cases = {
        // Only gAMA among IHDR, gAMA, IDAT, IEND.
        {"basn0g01.png", {"gAMA"}},
        // Chromaticities after gamma.
        {"ccwn2c08.png", {"gAMA", "cHRM"}},
        // sBIT between them is skipped, pHYs kept.
        {"cdfn2c08.png", {"gAMA", "pHYs"}},
        // Palette, transparency and background chunks are never kept.
        {"tbbn3p08.png", {"gAMA"}},
        // Modification time is not kept.
        {"cm0n0g04.png", {"gAMA"}},
        // Suggested palette is not kept.
        {"ps1n0g08.png", {"gAMA"}},
        // Six Latin-1 text chunks, all kept.
        {"ct1n0g04.png", {"gAMA", "tEXt", "tEXt", "tEXt", "tEXt", "tEXt", "tEXt"}},
        // International text.
        {"cten0g04.png", {"gAMA", "iTXt", "iTXt", "iTXt", "iTXt", "iTXt", "iTXt"}},
        // Plain and compressed text mixed.
        {"ctzn0g04.png", {"gAMA", "tEXt", "tEXt", "zTXt", "zTXt", "zTXt", "zTXt"}},
        // Exif.
        {"exif2c08.png", {"eXIf"}},
        // Nothing of the kept types at all.
        {"f00n0g08.png", {}},
        {"z09n2c08.png", {}},
    };
    for (const SuiteCase& c : cases) {
        const Bytes file = read_fixture(c.file);
        EXPECT_EQ(types_of(capture_png_metadata(file)), c.types) << c.file;
    }
}

TEST(CapturePngMetadata, CapturedChunksAreTheFileBytesVerbatim) {
    // In ct1n0g04 gAMA and the six tEXt chunks stand together between IHDR and IDAT, so their
    // concatenation is exactly the file's bytes from the end of IHDR to the start of IDAT.
    const Bytes file = read_fixture("ct1n0g04.png");
    const std::vector<Bytes> chunks = capture_png_metadata(file);
    Bytes joined;
    for (const Bytes& c : chunks)
        joined.insert(joined.end(), c.begin(), c.end());
    EXPECT_EQ(joined, Bytes(file.begin() + 33, file.begin() + chunk_offset(file, "IDAT")));

    // The eXIf chunk of exif2c08 (978 data bytes) follows IHDR at offset 33.
    const Bytes exif = read_fixture("exif2c08.png");
    const std::vector<Bytes> exif_chunks = capture_png_metadata(exif);
    ASSERT_EQ(exif_chunks.size(), 1u);
    EXPECT_EQ(exif_chunks[0], Bytes(exif.begin() + 33, exif.begin() + 33 + 978 + 12));
}

TEST(CapturePngMetadata, DamagedSuiteFilesDoNotCrash) {
    // xlfn0g04 has its line endings mangled, so its second chunk length is nonsense; the scan
    // must stop there without reading past the end.
    const Bytes file = read_fixture("xlfn0g04.png");
    EXPECT_TRUE(capture_png_metadata(file).empty());
    // xdtn0g01 has no image data; its gamma chunk is still captured.
    EXPECT_EQ(types_of(capture_png_metadata(read_fixture("xdtn0g01.png"))),
              std::vector<std::string>{"gAMA"});
}

// ---- Capture from crafted streams

TEST(CapturePngMetadata, CraftedStreams) {
    const Bytes ihdr = chunk("IHDR", std::string(13, '\1'));
    const Bytes idat = chunk("IDAT", "pixels");
    const Bytes iend = chunk("IEND", "");
    const Bytes gama = chunk("gAMA", std::string("\0\0\xB1\x8F", 4));
    const Bytes text = chunk("tEXt", std::string("Title\0Cat", 9));
    struct Case {
        const char* rule;
        Bytes file;
        std::vector<Bytes> expected;
    };
    const std::vector<Case> cases = {
        {"text after the image data is captured too",
         concat({signature(), ihdr, gama, idat, text, iend}),
         {gama, text}},
        {"type letter case matters",
         concat({signature(), ihdr, chunk("GAMA", "x"), chunk("Text", "x"), chunk("exif", "x"),
                 chunk("TEXT", "x"), idat, iend}),
         {}},
        {"sRGB and iCCP are both kept, in file order",
         concat({signature(), ihdr, chunk("iCCP", "profile"), chunk("sRGB", std::string(1, '\0')),
                 idat, iend}),
         {chunk("iCCP", "profile"), chunk("sRGB", std::string(1, '\0'))}},
        {"duplicates are all kept",
         concat({signature(), ihdr, text, text, idat, iend}),
         {text, text}},
        {"an empty chunk of a kept type is kept",
         concat({signature(), chunk("tEXt", ""), iend}),
         {chunk("tEXt", "")}},
        {"each of the nine types is kept",
         concat({signature(), chunk("gAMA", "1"), chunk("sRGB", "2"), chunk("cHRM", "3"),
                 chunk("iCCP", "4"), chunk("eXIf", "5"), chunk("pHYs", "6"), chunk("tEXt", "7"),
                 chunk("iTXt", "8"), chunk("zTXt", "9"), iend}),
         {chunk("gAMA", "1"), chunk("sRGB", "2"), chunk("cHRM", "3"), chunk("iCCP", "4"),
          chunk("eXIf", "5"), chunk("pHYs", "6"), chunk("tEXt", "7"), chunk("iTXt", "8"),
          chunk("zTXt", "9")}},
        {"bytes after the end chunk are never looked at, even when they look like chunks",
         concat({signature(), ihdr, gama, idat, iend, text, chunk("pHYs", "123456789")}),
         {gama}},
        {"a chunk that runs past the end stops the scan; earlier chunks stay",
         [&] {
             Bytes b = concat({signature(), ihdr, gama, idat, text, chunk("zTXt", "deflated")});
             b.erase(b.end() - 3, b.end());
             return b;
         }(),
         {gama, text}},
        {"a length field near 2^32 cannot wrap around",
         concat({signature(), gama, Bytes{0xFF, 0xFF, 0xFF, 0xF8, 't', 'E', 'X', 't'}, text}),
         {gama}},
        {"a chunk ending exactly at the end of the data is whole",
         concat({signature(), ihdr, text}),
         {text}},
        {"fewer than 8 bytes left for a chunk header ends the scan",
         concat({signature(), text, Bytes{0, 0, 0, 0, 't', 'E', 'X'}}),
         {text}},
        {"the signature alone", signature(), {}},
        {"shorter than a signature", Bytes(kPngSignature.begin(), kPngSignature.begin() + 7), {}},
        {"empty", Bytes{}, {}},
        {"a wrong signature byte",
         [&] {
             Bytes b = concat({signature(), gama, iend});
             b[7] = 0x0B;
             return b;
         }(),
         {}},
        {"a JPEG file", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0, 0x10, 'E', 'x', 'i', 'f', 0, 0}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(capture_png_metadata(c.file), c.expected) << c.rule;
}

// ---- Insertion

TEST(InsertPngMetadata, GoesRightBeforeTheFirstImageDataChunk) {
    // The encoder writes signature, IHDR, the image data chunks and IEND.
    const Bytes ihdr = chunk("IHDR", std::string(13, '\2'));
    const Bytes idat1 = chunk("IDAT", "first");
    const Bytes idat2 = chunk("IDAT", "second");
    const Bytes iend = chunk("IEND", "");
    const Bytes encoded = concat({signature(), ihdr, idat1, idat2, iend});

    const Bytes opened = concat({signature(), ihdr, chunk("gAMA", "g"), chunk("pHYs", "p"),
                                 chunk("sBIT", "s"), idat1, chunk("tEXt", "t"), iend});
    const std::vector<Bytes> kept = capture_png_metadata(opened);
    const Bytes saved = insert_png_metadata(encoded, kept);
    EXPECT_EQ(saved, concat({signature(), ihdr, chunk("gAMA", "g"), chunk("pHYs", "p"),
                             chunk("tEXt", "t"), idat1, idat2, iend}));
}

TEST(InsertPngMetadata, InsertsStoredBytesExactlyIntoARealStream) {
    // Chunks of one suite file go into another; the CRCs are the ones the first file held.
    const std::vector<Bytes> kept = capture_png_metadata(read_fixture("ctzn0g04.png"));
    const Bytes target = read_fixture("basn0g08.png");
    const size_t idat = chunk_offset(target, "IDAT");
    Bytes expected(target.begin(), target.begin() + idat);
    for (const Bytes& c : kept)
        expected.insert(expected.end(), c.begin(), c.end());
    expected.insert(expected.end(), target.begin() + idat, target.end());
    EXPECT_EQ(insert_png_metadata(target, kept), expected);
    // And capturing again from the result gives the target's own gAMA, then the inserted ones.
    std::vector<Bytes> again = capture_png_metadata(expected);
    ASSERT_EQ(again.size(), kept.size() + 1);
    again.erase(again.begin());
    EXPECT_EQ(again, kept);
}

TEST(InsertPngMetadata, ReturnsTheStreamUnchangedWhenItCannotPlaceTheChunks) {
    const Bytes ihdr = chunk("IHDR", std::string(13, '\3'));
    const Bytes idat = chunk("IDAT", "data");
    const Bytes iend = chunk("IEND", "");
    const std::vector<Bytes> some = {chunk("tEXt", std::string("Comment\0hi", 10))};
    struct Case {
        const char* rule;
        Bytes png;
        std::vector<Bytes> chunks;
    };
    const std::vector<Case> cases = {
        {"nothing to insert", concat({signature(), ihdr, idat, iend}), {}},
        {"no image data before the end chunk", concat({signature(), ihdr, iend, idat}), some},
        {"no image data at all, no end chunk", concat({signature(), ihdr}), some},
        {"a chunk before the image data runs past the end",
         [&] {
             Bytes b = concat({signature(), ihdr, chunk("zTXt", "long"), idat, iend});
             // Make the zTXt length claim far more than there is.
             b[8 + ihdr.size() + 2] = 0x7F;
             return b;
         }(),
         some},
        {"not a PNG stream", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, some},
        {"shorter than a signature", Bytes{0x89, 'P', 'N'}, some},
        {"empty", Bytes{}, some},
    };
    for (const Case& c : cases)
        EXPECT_EQ(insert_png_metadata(c.png, c.chunks), c.png) << c.rule;
}

TEST(InsertPngMetadata, ImageDataRightAfterTheSignature) {
    const Bytes idat = chunk("IDAT", "d");
    const Bytes text = chunk("tEXt", "t");
    EXPECT_EQ(insert_png_metadata(concat({signature(), idat}), {text}),
              concat({signature(), text, idat}));
}

// ---- Chunk building

TEST(PngChunkCrc, MatchesTheCrcsStoredInValidSuiteFiles) {
    // Every chunk of these files carries a correct CRC written by an independent encoder.
    for (const char* name : {"basn0g01.png", "ct1n0g04.png", "ctzn0g04.png", "exif2c08.png",
                             "tbbn3p08.png", "oi9n2c16.png"}) {
        const Bytes file = read_fixture(name);
        size_t pos = 8;
        int checked = 0;
        while (pos + 12 <= file.size()) {
            const uint32_t n = (uint32_t(file[pos]) << 24) | (uint32_t(file[pos + 1]) << 16) |
                               (uint32_t(file[pos + 2]) << 8) | file[pos + 3];
            const std::string type(file.begin() + pos + 4, file.begin() + pos + 8);
            const std::span<const uint8_t> data(file.data() + pos + 8, n);
            const size_t c = pos + 8 + n;
            const uint32_t stored = (uint32_t(file[c]) << 24) | (uint32_t(file[c + 1]) << 16) |
                                    (uint32_t(file[c + 2]) << 8) | file[c + 3];
            EXPECT_EQ(png_chunk_crc(type, data), stored) << name << " " << type << " at " << pos;
            ++checked;
            pos = c + 4;
        }
        EXPECT_GT(checked, 2) << name;
    }
}

TEST(MakePngChunk, LaysOutLengthTypeDataAndCrc) {
    // The end chunk's CRC, AE 42 60 82, appears at the end of every PNG file.
    EXPECT_EQ(make_png_chunk("IEND", {}),
              (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
    const Bytes data = {1, 2, 3};
    const Bytes built = make_png_chunk("tEXt", data);
    ASSERT_EQ(built.size(), 15u);
    EXPECT_EQ(Bytes(built.begin(), built.begin() + 11),
              (Bytes{0, 0, 0, 3, 't', 'E', 'X', 't', 1, 2, 3}));
}

}  // namespace
}  // namespace pixveil
