// Small BMP, TGA and GIF files of every layout the decoders must read, each with the picture
// worked out by hand from the bytes that fixtures/make_decoder_fixtures.py writes, and files
// that must be refused, each with the reason the message must give.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "fileio/image_codec.h"
#include "support/library_codecs.h"

namespace pixveil {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// From the test tree's fixture directory, which the build gives as an absolute path.
const std::filesystem::path kFixtures =
    std::filesystem::path(PIXVEIL_FIXTURES_DIR).parent_path() / "fileio" / "fixtures" / "decoders";

std::vector<uint8_t> read_fixture(const std::string& name) {
    std::ifstream in(kFixtures / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Px {
    uint8_t r, g, b, a;
};

// One file and either the picture it holds (rows from the top) or a part of its error.
struct DecodeCase {
    const char* file;
    uint32_t width = 0, height = 0;
    std::vector<Px> pixels;
    const char* error = nullptr;
};

void check_cases(const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
        const std::string name = c.file;
        std::string error;
        const std::optional<RgbaImage> image =
            decode_image(read_fixture(name), name.substr(name.rfind('.') + 1), error);
        if (c.error != nullptr) {
            EXPECT_FALSE(image.has_value()) << name;
            EXPECT_THAT(error, HasSubstr(c.error)) << name;
            continue;
        }
        if (!image) {
            ADD_FAILURE() << name << ": " << error;
            continue;
        }
        EXPECT_EQ(image->width, c.width) << name;
        EXPECT_EQ(image->height, c.height) << name;
        std::vector<uint8_t> expected;
        for (const Px& p : c.pixels)
            expected.insert(expected.end(), {p.r, p.g, p.b, p.a});
        EXPECT_EQ(image->pixels, expected) << name;
    }
}

// The palette of the BMP fixtures, and the colour of skipped RLE pixels.
constexpr Px P0{10, 20, 30, 255}, P1{40, 50, 60, 255}, P2{70, 80, 90, 255}, P3{100, 110, 120, 255};
constexpr Px kBlack{0, 0, 0, 255}, kClear{0, 0, 0, 0};

TEST(DecoderCases, Bmp) {
    check_cases({
        // An index past the two stored entries is opaque black, never memory.
        {"pal8_index_past_palette.bmp", 3, 1, {P0, P1, kBlack}},
        // A negative height stores the rows top first.
        {"top_down_24.bmp",
         2,
         2,
         {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}}},
        // RLE8: runs, a literal run, a delta, an early end of line; skipped pixels are clear.
        {"rle8_delta.bmp",
         4,
         3,
         {P3, P0, P1, kClear, kClear, kClear, kClear, P2, P1, P1, kClear, kClear}},
        // RLE4: a run alternates its two nibbles; a literal run of five nibbles is padded.
        {"rle4.bmp", 5, 2, {P3, P0, P1, P2, P1, P1, P2, P1, P2, P1}},
        // 5-6-5 bit fields with a palette between masks and pixels; 5 and 6 bits widen by
        // repeating their top bits (10000 -> 10000100, 100000 -> 10000010).
        {"rgb565_with_palette.bmp", 2, 1, {{255, 0, 0, 255}, {132, 130, 132, 255}}},
        // 16 bits without bit fields are 5-5-5.
        {"rgb555.bmp", 2, 1, {{255, 0, 0, 255}, {132, 132, 132, 255}}},
        // A palette before 24-bit pixels is skipped.
        {"rgb24_with_palette.bmp", 1, 1, {{200, 100, 50, 255}}},
        // The pixel data starts at its offset, past a gap after the palette.
        {"offset_past_palette.bmp", 2, 1, {P1, P0}},
        // OS/2 2.x header of 64 bytes and OS/2 1.x header with 3-byte palette entries.
        {"os2_v2_4bit.bmp", 2, 1, {P3, P1}},
        {"os2_v1_1bit.bmp", 3, 1, {P1, P0, P1}},
        // A version 4 header's alpha mask gives alpha, 0 included.
        {"bitfields32_alpha.bmp", 2, 1, {{3, 2, 1, 128}, {6, 5, 4, 0}}},
        // 32-bit pixels whose fourth bytes are all 0 are opaque.
        {"rgb32_zero_alpha.bmp", 1, 1, {{10, 20, 30, 255}}},
        // Errors name what was expected and what was found.
        {"png_named_bmp.bmp",
         0,
         0,
         {},
         "not a BMP file: it starts with 0x89 0x50 instead of \"BM\""},
        {"header_size_200.bmp", 0, 0, {}, "header size 200"},
        {"rgb24_truncated.bmp", 0, 0, {}, "too short for a picture of 2 x 2 pixels"},
        {"rle8_truncated.bmp", 0, 0, {}, "the file ends before the picture is complete"},
        {"os2_huffman.bmp", 0, 0, {}, "Huffman"},
        // A top-down height is stated as it is, not as a four-billion wrap-around.
        {"top_down_huge.bmp", 0, 0, {}, "too large: 1 x 2147483647 pixels"},
    });
}

// The TGA fixtures hold top row (1,2,3) (4,5,6), bottom row (7,8,9) (10,11,12), stored from
// each of the corners the origin bits name.
TEST(DecoderCases, Tga) {
    const std::vector<Px> picture = {
        {1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}};
    check_cases({
        {"bottom_left.tga", 2, 2, picture},
        // The right-to-left bit: columns stored from the right.
        {"bottom_right.tga", 2, 2, picture},
        {"top_right.tga", 2, 2, picture},
        {"top_right_rle.tga", 2, 2, picture},
        // A BMP file named .tga: its second byte 'M' is no colour map type.
        {"bmp_named_tga.tga", 0, 0, {}, "not a TGA file: colour map type 77"},
    });
}

TEST(DecoderCases, Gif) {
    check_cases({
        {"lzw_code_size_8.gif", 2, 1, {{255, 255, 255, 255}, {0, 0, 0, 255}}},
        // 12-bit codes from the start: the largest minimum code size there is room for.
        {"lzw_code_size_11.gif", 2, 1, {{255, 255, 255, 255}, {0, 0, 0, 255}}},
        // No colour table: a grey ramp over the four indices of code size 2.
        {"no_colour_table.gif", 2, 1, {{85, 85, 85, 255}, {255, 255, 255, 255}}},
        {"lzw_code_size_12.gif", 0, 0, {}, "LZW minimum code size 12 is outside 1 to 11"},
        {"lzw_bad_code.gif", 0, 0, {}, "LZW data is corrupt"},
    });
}

// ---------------------------------------------------------------------------------------
// JPEG: complete files open, files missing image data of any scan layout are refused

enum class Scans { Baseline, Progressive, ComponentPerScan };

// A 16 x 16 picture of colour bands, encoded with libjpeg directly.
std::vector<uint8_t> encode_jpeg_file(Scans scans) {
    RgbaImage bands = make_blank_image(16, 16);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            uint8_t* px = &bands.pixels[bands.offset(x, y)];
            px[0] = uint8_t(x * 16), px[1] = uint8_t(y * 16), px[2] = 128, px[3] = 255;
        }
    }
    // Sequential, each of the three components in a scan of its own.
    jpeg_scan_info per_component[3] = {};
    return test::libjpeg_compress(bands, [&](jpeg_compress_struct& cinfo) {
        jpeg_set_defaults(&cinfo);
        if (scans == Scans::Progressive) jpeg_simple_progression(&cinfo);
        if (scans == Scans::ComponentPerScan) {
            for (int c = 0; c < 3; ++c) {
                per_component[c].comps_in_scan = 1;
                per_component[c].component_index[0] = c;
                per_component[c].Se = 63;
            }
            cinfo.scan_info = per_component;
            cinfo.num_scans = 3;
        }
    });
}

// Offsets of the start-of-scan markers.
std::vector<size_t> scan_starts(const std::vector<uint8_t>& file) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDA) starts.push_back(i);
    }
    return starts;
}

std::vector<uint8_t> cut(const std::vector<uint8_t>& file, size_t length) {
    return std::vector<uint8_t>(file.begin(), file.begin() + std::ptrdiff_t(length));
}

// An Exif segment after the start marker whose length field stops 6 bytes short of its
// content, so those bytes stand between two markers.
std::vector<uint8_t> with_damaged_exif(const std::vector<uint8_t>& file) {
    const std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8,
                                       0,   0,   0,   0,   0, 1, 2,   3,   4,  5, 6};
    const size_t declared = 2 + exif.size() - 6;
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t(declared >> 8), uint8_t(declared)};
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), file.begin() + 2, file.end());
    return out;
}

TEST(DecoderCases, Jpeg) {
    const std::vector<uint8_t> baseline = encode_jpeg_file(Scans::Baseline);
    const std::vector<uint8_t> progressive = encode_jpeg_file(Scans::Progressive);
    const std::vector<uint8_t> per_component = encode_jpeg_file(Scans::ComponentPerScan);
    ASSERT_EQ(scan_starts(per_component).size(), 3u);
    ASSERT_GT(scan_starts(progressive).size(), 3u);
    struct JpegCase {
        const char* what;
        std::vector<uint8_t> file;
        const std::vector<uint8_t>* whole;  // the file whose picture it holds; null: refused
    };
    const std::vector<JpegCase> cases = {
        {"baseline", baseline, &baseline},
        {"baseline without its end marker", cut(baseline, baseline.size() - 2), &baseline},
        {"baseline with a damaged Exif segment", with_damaged_exif(baseline), &baseline},
        {"baseline cut inside its scan", cut(baseline, baseline.size() - 40), nullptr},
        {"one scan per component", per_component, &per_component},
        {"one scan per component without its end marker",
         cut(per_component, per_component.size() - 2), &per_component},
        // Cut after the first scan: two components were never coded.
        {"one scan per component cut after its first scan",
         cut(per_component, scan_starts(per_component)[1]), nullptr},
        {"one scan per component cut after its second scan",
         cut(per_component, scan_starts(per_component)[2]), nullptr},
        {"progressive without its end marker", cut(progressive, progressive.size() - 2),
         &progressive},
        {"progressive cut before its last scan", cut(progressive, scan_starts(progressive).back()),
         nullptr},
    };
    for (const JpegCase& c : cases) {
        std::string error;
        const std::optional<RgbaImage> image = decode_image(c.file, "jpg", error);
        if (c.whole == nullptr) {
            EXPECT_FALSE(image.has_value()) << c.what;
            EXPECT_FALSE(error.empty()) << c.what;
            continue;
        }
        if (!image) {
            ADD_FAILURE() << c.what << ": " << error;
            continue;
        }
        EXPECT_EQ(image->pixels, test::libjpeg_decode(*c.whole)) << c.what;
    }
}

// ---------------------------------------------------------------------------------------
// TIFF: sample sizes, colour spaces and premultiplied alpha the fast path does not read

struct TiffFile {
    uint32_t width;
    uint16_t bits, samples, photometric;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t extra_sample = 0;  // EXTRASAMPLE_*, 0 for none
    std::vector<uint8_t> row;   // the one row, as stored (16, 32 and 64 bits in host order)
    uint16_t sample_format = SAMPLEFORMAT_UINT;
    uint16_t predictor = PREDICTOR_NONE;
    bool big_endian = false;  // the file's byte order; libtiff swaps the samples it writes
    uint16_t planar = PLANARCONFIG_CONTIG;
};

// Writes a one-row TIFF with libtiff (to a temporary file, which libtiff needs) and reads it
// back as bytes.
std::vector<uint8_t> write_tiff(const TiffFile& f) {
    const std::string path =
        ::testing::TempDir() + "decoder_case_" + std::to_string(getpid()) + ".tif";
    TIFF* tif = TIFFOpen(path.c_str(), f.big_endian ? "wb" : "wl");
    EXPECT_NE(tif, nullptr);
    // JPEG needs whole 8 x 8 blocks: the row is repeated over 8 rows.
    const uint32_t height = f.compression == COMPRESSION_JPEG ? 8 : 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, f.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, f.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, f.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, f.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, f.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, f.compression);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, f.sample_format);
    if (f.predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, f.predictor);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    if (f.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 100);
    if (f.extra_sample != 0) {
        const uint16_t extra[] = {f.extra_sample};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    std::vector<uint8_t> row = f.row;
    // Separate planes: each plane's row is the first part of the row given.
    const uint16_t planes = f.planar == PLANARCONFIG_SEPARATE ? f.samples : 1;
    for (uint16_t plane = 0; plane < planes; ++plane) {
        for (uint32_t y = 0; y < height; ++y)
            EXPECT_EQ(TIFFWriteScanline(tif, row.data(), y, plane), 1);
    }
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    std::remove(path.c_str());
    return bytes;
}

template <typename T>
std::vector<uint8_t> host_bytes(std::initializer_list<T> values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

TEST(DecoderCases, Tiff) {
    struct TiffCase {
        const char* what;
        TiffFile file;
        std::vector<Px> first_row;
        int tolerance = 0;
    };
    std::vector<uint8_t> magenta_ink;
    for (int x = 0; x < 8; ++x)
        magenta_ink.insert(magenta_ink.end(), {0, 255, 0, 0});
    const std::vector<TiffCase> cases = {
        // 12-bit grey 4095 and 2048, packed: FF F8 00; 2048 * 255 / 4095 = 127.5 rounds up.
        {"12-bit grey",
         {2, 12, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, {0xFF, 0xF8, 0x00}},
         {{255, 255, 255, 255}, {128, 128, 128, 255}}},
        {"32-bit RGB",
         {1, 32, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0,
          host_bytes<uint32_t>({0xFFFFFFFF, 0x80000000, 0})},
         {{255, 128, 0, 255}}},
        // Ink amounts C 0, M 0.5, Y 1, K 0.25: R = 0.75, G = 0.375, B = 0.
        {"16-bit CMYK",
         {1, 16, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, 0,
          host_bytes<uint16_t>({0, 32768, 65535, 16384})},
         {{191, 96, 0, 255}}},
        // Alpha 257 of 65535 (1 at 8 bits); red 128 premultiplied is 32641 straight, 127 at 8
        // bits, where cutting to 8 bits first would give 0.
        {"16-bit premultiplied RGBA",
         {1, 16, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE, EXTRASAMPLE_ASSOCALPHA,
          host_bytes<uint16_t>({128, 257, 0, 257})},
         {{127, 255, 0, 1}}},
        // L* 100, 0 and 128 / 255 * 100 (Y 0.1869, sRGB 119), a* = b* = 0.
        {"8-bit CIELab",
         {3, 8, 3, PHOTOMETRIC_CIELAB, COMPRESSION_NONE, 0, {255, 0, 0, 0, 0, 0, 128, 0, 0}},
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {119, 119, 119, 255}}},
        // the same, where the file calls its samples signed (a* and b* are)
        {"8-bit CIELab called signed",
         {.width = 3,
          .bits = 8,
          .samples = 3,
          .photometric = PHOTOMETRIC_CIELAB,
          .row = {255, 0, 0, 0, 0, 0, 128, 0, 0},
          .sample_format = SAMPLEFORMAT_INT},
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {119, 119, 119, 255}}},
        // Magenta ink alone, JPEG-compressed: within the usual IDCT rounding.
        {"8-bit CMYK, JPEG-compressed",
         {8, 8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_JPEG, 0, magenta_ink},
         std::vector<Px>(8, Px{255, 0, 255, 255}),
         3},
    };
    // Integer samples wider than 16 bits, signed samples and floating-point samples. Unsigned
    // ones scale from their range; signed ones are mapped from theirs (the most negative is 0,
    // zero is the middle); floating-point ones are clamped to 0..1, NaN as 0.
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const auto grey = [](std::initializer_list<uint8_t> levels) {
        std::vector<Px> row;
        for (uint8_t v : levels)
            row.push_back(Px{v, v, v, 255});
        return row;
    };
    const std::vector<TiffCase> wide_cases = {
        // 0x7FFFFFFF of 0xFFFFFFFF is 127.49999997, 0x80000000 is 127.50000003
        {"32-bit signed grey",
         {.width = 4,
          .bits = 32,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .row = host_bytes<int32_t>({INT32_MIN, -1, 0, INT32_MAX}),
          .sample_format = SAMPLEFORMAT_INT},
         grey({0, 127, 128, 255})},
        {"16-bit signed RGB, big-endian",
         {.width = 1,
          .bits = 16,
          .samples = 3,
          .photometric = PHOTOMETRIC_RGB,
          .row = host_bytes<int16_t>({-32768, 0, 32767}),
          .sample_format = SAMPLEFORMAT_INT,
          .big_endian = true},
         {{0, 128, 255, 255}}},
        // the RGBA interface took these for unsigned: -128 was 128
        {"8-bit signed grey with alpha",
         {.width = 2,
          .bits = 8,
          .samples = 2,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .extra_sample = EXTRASAMPLE_UNASSALPHA,
          .row = host_bytes<int8_t>({-128, 127, 0, -128}),
          .sample_format = SAMPLEFORMAT_INT},
         {{0, 0, 0, 255}, {128, 128, 128, 0}}},
        {"64-bit unsigned RGB, big-endian",
         {.width = 1,
          .bits = 64,
          .samples = 3,
          .photometric = PHOTOMETRIC_RGB,
          .row = host_bytes<uint64_t>({UINT64_MAX, uint64_t(1) << 63, 0x00FFFFFFFFFFFFFF}),
          .big_endian = true},
         {{255, 128, 1, 255}}},
        {"64-bit signed grey",
         {.width = 3,
          .bits = 64,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .row = host_bytes<int64_t>({INT64_MIN, 0, INT64_MAX}),
          .sample_format = SAMPLEFORMAT_INT},
         grey({0, 128, 255})},
        {"32-bit float RGBA, out of range and NaN clamped",
         {.width = 2,
          .bits = 32,
          .samples = 4,
          .photometric = PHOTOMETRIC_RGB,
          .extra_sample = EXTRASAMPLE_UNASSALPHA,
          .row = host_bytes<float>({1.0f, 0.5f, 0.0f, 1.0f, 2.0f, -1.0f, kNan, 0.25f}),
          .sample_format = SAMPLEFORMAT_IEEEFP},
         {{255, 128, 0, 255}, {255, 0, 0, 64}}},
        // straight colour 0.5 from 0.25 under alpha 0.5
        {"32-bit float premultiplied RGBA",
         {.width = 1,
          .bits = 32,
          .samples = 4,
          .photometric = PHOTOMETRIC_RGB,
          .extra_sample = EXTRASAMPLE_ASSOCALPHA,
          .row = host_bytes<float>({0.25f, 0.5f, 0.0f, 0.5f}),
          .sample_format = SAMPLEFORMAT_IEEEFP},
         {{128, 255, 0, 128}}},
        {"64-bit float grey",
         {.width = 4,
          .bits = 64,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .row = host_bytes<double>({0.5, 1e300, -kInfinity, 0.1}),
          .sample_format = SAMPLEFORMAT_IEEEFP},
         grey({128, 255, 0, 26})},
        // 1, 0.5, 0.25, the smallest subnormal, NaN and infinity
        {"16-bit float grey",
         {.width = 6,
          .bits = 16,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .row = host_bytes<uint16_t>({0x3C00, 0x3800, 0x3400, 0x0001, 0x7E00, 0x7C00}),
          .sample_format = SAMPLEFORMAT_IEEEFP},
         grey({255, 128, 64, 0, 0, 255})},
        // the floating-point predictor rearranges the bytes of each sample (the file is
        // little-endian: Debian 12's libtiff writes this predictor's big-endian files with the
        // bytes of each sample reversed, which its own reader then takes for other numbers)
        {"32-bit float RGB, Deflate with the floating-point predictor",
         {.width = 2,
          .bits = 32,
          .samples = 3,
          .photometric = PHOTOMETRIC_RGB,
          .compression = COMPRESSION_ADOBE_DEFLATE,
          .row = host_bytes<float>({1.0f, 0.5f, 0.0f, 0.25f, 0.75f, 0.1f}),
          .sample_format = SAMPLEFORMAT_IEEEFP,
          .predictor = PREDICTOR_FLOATINGPOINT},
         {{255, 128, 0, 255}, {64, 191, 26, 255}}},
        {"32-bit float grey, big-endian",
         {.width = 3,
          .bits = 32,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .row = host_bytes<float>({0.75f, 0.1f, 1.0f}),
          .sample_format = SAMPLEFORMAT_IEEEFP,
          .big_endian = true},
         grey({191, 26, 255})},
    };
    std::vector<TiffCase> all_cases = cases;
    all_cases.insert(all_cases.end(), wide_cases.begin(), wide_cases.end());
    for (const TiffCase& c : all_cases) {
        std::string error;
        const std::optional<RgbaImage> image = decode_image(write_tiff(c.file), "tif", error);
        if (!image || image->width != c.first_row.size()) {
            ADD_FAILURE() << c.what << ": " << (image ? "wrong width" : error);
            continue;
        }
        for (size_t x = 0; x < c.first_row.size(); ++x) {
            const Px& p = c.first_row[x];
            const uint8_t expected[4] = {p.r, p.g, p.b, p.a};
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(image->pixels[x * 4 + size_t(i)], expected[i], c.tolerance)
                    << c.what << " pixel " << x << " sample " << i;
            }
        }
    }
}

TEST(DecoderCases, TiffLayoutsThatNothingReadsAreRefusedWithWhatTheyAre) {
    struct Refused {
        const char* what;
        TiffFile file;
        std::string reason;  // the message holds this
    };
    const std::vector<uint8_t> zeros(64, 0);
    const std::vector<Refused> cases = {
        {"24-bit float",
         {.width = 1,
          .bits = 24,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .row = zeros,
          .sample_format = SAMPLEFORMAT_IEEEFP},
         "24-bit floating-point samples are not supported"},
        {"complex integers",
         {.width = 1,
          .bits = 32,
          .samples = 1,
          .photometric = PHOTOMETRIC_MINISBLACK,
          .row = zeros,
          .sample_format = SAMPLEFORMAT_COMPLEXINT},
         "complex-valued samples"},
        {"32-bit signed RGB in separate planes",
         {.width = 1,
          .bits = 32,
          .samples = 3,
          .photometric = PHOTOMETRIC_RGB,
          .row = zeros,
          .sample_format = SAMPLEFORMAT_INT,
          .planar = PLANARCONFIG_SEPARATE},
         "32-bit signed integer samples in separate planes are not supported"},
        {"32-bit float CMYK",
         {.width = 1,
          .bits = 32,
          .samples = 4,
          .photometric = PHOTOMETRIC_SEPARATED,
          .row = zeros,
          .sample_format = SAMPLEFORMAT_IEEEFP},
         "32-bit floating-point samples are read only as grey or RGB"},
    };
    for (const Refused& c : cases) {
        std::string error;
        EXPECT_FALSE(decode_image(write_tiff(c.file), "tif", error).has_value()) << c.what;
        EXPECT_THAT(error, ::testing::HasSubstr(c.reason)) << c.what;
    }
}

}  // namespace
}  // namespace pixveil
