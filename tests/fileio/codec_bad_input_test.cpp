// Bad input for every decoder: files named for another format, cut short, declaring huge
// pictures, or holding noise. Each must fail with a readable message and never crash or
// allocate the huge picture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "fileio/codec_test_pictures.h"
#include "fileio/image_codec.h"
#include "support/library_codecs.h"

namespace pixveil {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A 1 x 1 GIF: one white pixel from a two-colour global table.
const std::vector<uint8_t> kTinyGif = {'G', 'I',  'F',  '8',  '9', 'a', 1, 0,    1,    0, 0x80, 0,
                                       0,   0xFF, 0xFF, 0xFF, 0,   0,   0, 0x2C, 0,    0, 0,    0,
                                       1,   0,    1,    0,    0,   2,   2, 0x44, 0x01, 0, 0x3B};

struct Format {
    const char* extension;  // used to encode (except GIF) and to decode
    const char* name;       // as the error message names it
};

const Format kFormats[] = {
    {"jpg", "JPEG"}, {"png", "PNG"}, {"webp", "WebP"}, {"tif", "TIFF"}, {"bmp", "BMP"},
    {"tga", "TGA"},  {"qoi", "QOI"}, {"pam", "PAM"},   {"ppm", "PPM"},  {"gif", "GIF"},
};

std::vector<uint8_t> sample_file(std::string_view extension) {
    if (extension == "gif") return kTinyGif;
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(encode_image(testing::make_test_picture(37, 23), extension, out, error)) << error;
    return out;
}

std::string decode_failure(const std::vector<uint8_t>& bytes, std::string_view extension) {
    std::string error;
    const std::optional<RgbaImage> image = decode_image(bytes, extension, error);
    EXPECT_FALSE(image.has_value()) << extension << " decoded " << bytes.size() << " bytes";
    return error;
}

std::string prefix_of(const Format& f) {
    return std::string("cannot decode the ") + f.name + " file: ";
}

// The family a format belongs to: PPM and PAM share one decoder.
std::string family(std::string_view extension) {
    return extension == "pam" || extension == "ppm" ? "netpbm" : std::string(extension);
}

// ---------------------------------------------------------------------------------------
// The decoder follows the name, never the content

TEST(CodecBadInput, FileNamedForAnotherFormatFailsWithThatFormatsDecoder) {
    for (const Format& content : kFormats) {
        const std::vector<uint8_t> bytes = sample_file(content.extension);
        for (const Format& named : kFormats) {
            if (family(named.extension) == family(content.extension)) continue;
            const std::string error = decode_failure(bytes, named.extension);
            EXPECT_THAT(error, StartsWith(prefix_of(named)))
                << content.name << " content named ." << named.extension;
            EXPECT_GT(error.size(), prefix_of(named).size());
        }
    }
}

// ---------------------------------------------------------------------------------------
// Truncation

TEST(CodecBadInput, EmptyFilesFail) {
    for (const Format& f : kFormats) {
        EXPECT_EQ(decode_failure({}, f.extension), prefix_of(f) + "the file is empty");
    }
}

// Cut anywhere before the pixel data is complete, every format fails rather than padding
// the picture. The tail cuts name, per format, how many bytes from the end may already
// not go: its last pixel bytes or a required end marker.
TEST(CodecBadInput, TruncatedFilesFail) {
    const std::map<std::string, std::vector<size_t>> tail_cuts = {
        {"jpg", {16}},  // some entropy-coded data with the end marker
        {"png", {12}},  // the end chunk
        {"webp", {1}}, {"tif", {1}}, {"bmp", {1}}, {"tga", {1}}, {"qoi", {1}},  // the end marker
        {"pam", {1}},  {"ppm", {1}}, {"gif", {}},  // the trailer and block terminator carry no
                                                   // pixels
    };
    for (const Format& f : kFormats) {
        const std::vector<uint8_t> whole = sample_file(f.extension);
        std::vector<size_t> lengths = {
            1, 2, 5, 10, 20, whole.size() / 3, whole.size() / 2, whole.size() * 9 / 10};
        if (f.extension == std::string("gif")) lengths = {1, 6, 13, 19, 25, 30, 32};
        for (size_t cut : tail_cuts.at(f.extension))
            lengths.push_back(whole.size() - cut);
        for (size_t length : lengths) {
            if (length == 0 || length >= whole.size()) continue;
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
            const std::string error = decode_failure(cut, f.extension);
            EXPECT_THAT(error, StartsWith(prefix_of(f))) << f.name << " cut to " << length;
            EXPECT_GT(error.size(), prefix_of(f).size()) << f.name << " cut to " << length;
        }
    }
}

std::vector<uint8_t> progressive_jpeg() {
    return test::libjpeg_encode(testing::make_test_picture(40, 24), test::JpegScans::Progressive);
}

// A JPEG that lacks only its end marker, baseline or progressive, has every pixel and still
// opens.
TEST(CodecBadInput, JpegWithoutEndMarker) {
    const std::vector<uint8_t> whole = sample_file("jpg");
    ASSERT_EQ(whole[whole.size() - 2], 0xFF);
    ASSERT_EQ(whole.back(), 0xD9);
    const std::vector<uint8_t> no_end(whole.begin(), whole.end() - 2);
    std::string error;
    const std::optional<RgbaImage> image = decode_image(no_end, "jpg", error);
    ASSERT_TRUE(image.has_value()) << error;
    std::optional<RgbaImage> reference = decode_image(whole, "jpg", error);
    ASSERT_TRUE(reference.has_value());
    EXPECT_EQ(*image, *reference);

    const std::vector<uint8_t> progressive = progressive_jpeg();
    ASSERT_TRUE(decode_image(progressive, "jpg", error).has_value()) << error;
    // A progressive file that lacks only its end marker has all its scans: it is whole too.
    const std::vector<uint8_t> progressive_no_end(progressive.begin(), progressive.end() - 2);
    const std::optional<RgbaImage> progressive_image =
        decode_image(progressive_no_end, "jpg", error);
    ASSERT_TRUE(progressive_image.has_value()) << error;
    EXPECT_EQ(*progressive_image, *decode_image(progressive, "jpg", error));
}

// An arithmetic-coded scan reads zeros at a marker, as it may for the last bits of a whole
// scan, and libjpeg warns of nothing more than the end of the file: cut inside its data, such a
// file opened with the rest made up. Cut before its last row of blocks it fails; lacking only
// its end marker it opens as the whole file does.
TEST(CodecBadInput, ArithmeticCodedJpegCutInsideItsDataFails) {
    const RgbaImage picture = testing::make_test_picture(48, 96);
    for (const test::JpegScans scans :
         {test::JpegScans::Arithmetic, test::JpegScans::ArithmeticProgressive}) {
        const std::vector<uint8_t> whole = test::libjpeg_encode(picture, scans);
        std::string error;
        const std::optional<RgbaImage> reference = decode_image(whole, "jpg", error);
        ASSERT_TRUE(reference.has_value()) << error;
        for (const size_t length : {whole.size() / 3, whole.size() / 2, whole.size() * 2 / 3}) {
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
            EXPECT_THAT(decode_failure(cut, "jpg"), StartsWith("cannot decode the JPEG file"))
                << "cut to " << length << " of " << whole.size();
        }
        const std::vector<uint8_t> no_end(whole.begin(), whole.end() - 2);
        const std::optional<RgbaImage> image = decode_image(no_end, "jpg", error);
        ASSERT_TRUE(image.has_value()) << error;
        EXPECT_EQ(*image, *reference);
    }
}

// A 64 x 24 TIFF (found by fuzzing) whose strip offsets libtiff ignores, so no strip can be
// read; it takes the general RGBA reader. That reader skips unreadable strips unless told to
// stop, which reported the picture as read.
const std::vector<uint8_t> kTiffWithUnreadableStrips = {
    0x49, 0x49, 0x2a, 0x00, 0x3e, 0x00, 0x00, 0x00, 0x78, 0x01, 0x63, 0x50, 0xf5, 0xca, 0x9f, 0x8f,
    0x07, 0xfc, 0x90, 0x75, 0x4a, 0x07, 0x33, 0x70, 0x80, 0x0f, 0xa2, 0x56, 0xf1, 0x60, 0x06, 0x0e,
    0xf0, 0x82, 0xd7, 0x28, 0x1c, 0xcc, 0xc0, 0x01, 0x28, 0xb0, 0x6a, 0xf9, 0x83, 0x19, 0x38, 0xc0,
    0x8d, 0xbf, 0x4a, 0xee, 0xff, 0xff, 0xff, 0xf6, 0x00, 0x38, 0x1e, 0x71, 0xad, 0x00, 0x0d, 0x00,
    0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x01, 0x01, 0x03, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x02, 0x01, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00,
    0xe0, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
    0x06, 0x01, 0x03, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x3c, 0x01, 0x11, 0x01, 0x04, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
    0xff, 0x01, 0xff, 0xff, 0xea, 0xfe, 0xfc, 0xff, 0xfc, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x16, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x17, 0x01, 0x04, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x1c, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x3d, 0x01, 0xfd, 0xff, 0xfe, 0xf6, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x6a, 0x70, 0x67, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0xfe, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00,
    0x08, 0x00, 0x08, 0x00, 0x08, 0x00, 0x08, 0x00,
};

// An 8 x 6 TIFF (found by fuzzing) declaring tiles 4293722114 pixels wide: one such tile
// would take 51 GB.
const std::vector<uint8_t> kTiffWithGiantTiles = {
    0x49, 0x49, 0x2a, 0x00, 0x3e, 0x00, 0x00, 0x00, 0x78, 0x01, 0x63, 0x50, 0xf5, 0xca, 0x9f, 0x8f,
    0x07, 0xfc, 0x90, 0x75, 0x4a, 0x07, 0x33, 0x70, 0x80, 0x0f, 0xa2, 0x56, 0xf1, 0x60, 0x06, 0x0e,
    0xf0, 0x82, 0xd7, 0x28, 0x1c, 0xcc, 0xc0, 0x01, 0x1e, 0xb0, 0x6a, 0xf9, 0x83, 0x19, 0x38, 0xc0,
    0x8d, 0xbf, 0x4a, 0xee, 0x60, 0x06, 0x0e, 0x00, 0x00, 0x30, 0x1e, 0x71, 0xad, 0x4f, 0x0d, 0x00,
    0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01, 0x03, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x02, 0x01, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00,
    0xe0, 0x00, 0x00, 0x00, 0x24, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
    0x06, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x15, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
    0x16, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x16, 0x01, 0xf9, 0xff,
    0x00, 0x00, 0x00, 0x00, 0x07, 0x1f, 0x00, 0x00, 0x17, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x30, 0x00, 0x00, 0x00, 0x1c, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x42, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0xed, 0xff, 0xff, 0xff, 0x00, 0x00,
    0x08, 0x00, 0x08, 0x00, 0x08, 0x00, 0x08, 0x00,
};

TEST(CodecBadInput, TiffWithUnreadableStripsOrGiantTilesFails) {
    EXPECT_THAT(decode_failure(kTiffWithUnreadableStrips, "tif"), HasSubstr("Not enough data"));
    EXPECT_THAT(decode_failure(kTiffWithGiantTiles, "tif"), HasSubstr("out of proportion"));
}

// ---------------------------------------------------------------------------------------
// Huge declared sizes

void put_be32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x >> 24), v[at + 1] = uint8_t(x >> 16), v[at + 2] = uint8_t(x >> 8);
    v[at + 3] = uint8_t(x);
}
void put_le16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x), v[at + 1] = uint8_t(x >> 8);
}
void put_le32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    put_le16(v, at, x & 0xFFFF);
    put_le16(v, at + 2, x >> 16);
}

struct HugeFile {
    const char* extension;
    std::vector<uint8_t> bytes;
    const char* dimensions;
};

// Small files of each format whose headers declare a picture far over 512 MiB.
std::vector<HugeFile> huge_files() {
    std::vector<HugeFile> files;

    std::vector<uint8_t> png = sample_file("png");  // IHDR: width at 16, height at 20
    put_be32(png, 16, 40000), put_be32(png, 20, 40000);
    put_be32(png, 29, uint32_t(crc32(0, png.data() + 12, 17)));
    files.push_back({"png", png, "40000 x 40000"});

    std::vector<uint8_t> jpeg = sample_file("jpg");
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
            jpeg[i + 5] = 0xEA, jpeg[i + 6] = 0x60, jpeg[i + 7] = 0xEA, jpeg[i + 8] = 0x60;
            break;
        }
    }
    files.push_back({"jpg", jpeg, "60000 x 60000"});

    std::vector<uint8_t> webp = sample_file("webp");  // RIFF, "WEBP", "VP8L", size, 0x2F, bits
    EXPECT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), "VP8L");
    const uint32_t top_bits = uint32_t(webp[24]) >> 4 << 28;
    put_le32(webp, 21, 16383u | 16383u << 14 | top_bits);
    files.push_back({"webp", webp, "16384 x 16384"});

    std::vector<uint8_t> tiff = sample_file("tif");  // little-endian: IFD offset at 4
    EXPECT_EQ(tiff[0], 'I');
    const uint32_t ifd = uint32_t(tiff[4]) | uint32_t(tiff[5]) << 8 | uint32_t(tiff[6]) << 16 |
                         uint32_t(tiff[7]) << 24;
    const uint32_t entries = uint32_t(tiff[ifd]) | uint32_t(tiff[ifd + 1]) << 8;
    for (uint32_t e = 0; e < entries; ++e) {
        const size_t at = ifd + 2 + e * 12;
        const uint32_t tag = uint32_t(tiff[at]) | uint32_t(tiff[at + 1]) << 8;
        if (tag == 256 || tag == 257) {  // width, height: as LONG 40000
            put_le16(tiff, at + 2, 4), put_le32(tiff, at + 4, 1), put_le32(tiff, at + 8, 40000);
        }
    }
    files.push_back({"tif", tiff, "40000 x 40000"});

    std::vector<uint8_t> bmp = sample_file("bmp");
    put_le32(bmp, 18, 40000), put_le32(bmp, 22, 40000);
    files.push_back({"bmp", bmp, "40000 x 40000"});

    std::vector<uint8_t> tga = sample_file("tga");
    put_le16(tga, 12, 65535), put_le16(tga, 14, 65535);
    files.push_back({"tga", tga, "65535 x 65535"});

    std::vector<uint8_t> qoi = sample_file("qoi");
    put_be32(qoi, 4, 40000), put_be32(qoi, 8, 40000);
    files.push_back({"qoi", qoi, "40000 x 40000"});

    const std::string ppm = "P6\n40000 40000\n255\nabcdef";
    files.push_back({"ppm", std::vector<uint8_t>(ppm.begin(), ppm.end()), "40000 x 40000"});
    const std::string pam = "P7\nWIDTH 4000000\nHEIGHT 4000000\nDEPTH 4\nMAXVAL 255\nENDHDR\nab";
    files.push_back({"pam", std::vector<uint8_t>(pam.begin(), pam.end()), "4000000 x 4000000"});

    std::vector<uint8_t> gif = kTinyGif;  // logical screen size at 6 and 8
    put_le16(gif, 6, 65535), put_le16(gif, 8, 65535);
    files.push_back({"gif", gif, "65535 x 65535"});
    return files;
}

TEST(CodecBadInput, HugeDeclaredSizesFailWithTheDimensions) {
    for (const HugeFile& f : huge_files()) {
        const std::string error = decode_failure(f.bytes, f.extension);
        EXPECT_THAT(error, HasSubstr("too large")) << f.extension;
        EXPECT_THAT(error, HasSubstr(f.dimensions)) << f.extension;
    }
}

// Headers within the limit that promise more pixels than the rest of the file could encode
// are refused at once, before the picture is allocated and decoded from nothing.
TEST(CodecBadInput, HeadersPromisingMoreThanTheFileHoldsFail) {
    std::vector<uint8_t> qoi = sample_file("qoi");
    put_be32(qoi, 4, 8000), put_be32(qoi, 8, 8000);
    std::vector<uint8_t> bmp = sample_file("bmp");
    put_le32(bmp, 18, 8000), put_le32(bmp, 22, 8000);
    std::vector<uint8_t> tga = sample_file("tga");
    put_le16(tga, 12, 8000), put_le16(tga, 14, 8000);
    // Netpbm, raw and plain: a few raster bytes where millions are promised.
    const auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
    const std::vector<uint8_t> pbm_raw = text("P4\n8000 8000\n\x01\x02\x03");
    const std::vector<uint8_t> pbm_plain = text("P1\n8000 8000\n0 1 0 1\n");
    const std::vector<uint8_t> ppm_plain = text("P3\n8000 8000\n255\n1 2 3\n");
    const std::vector<uint8_t> pgm_16 = text("P5\n8000 8000\n65535\nabcdef");
    const std::vector<uint8_t> pam =
        text("P7\nWIDTH 8000\nHEIGHT 8000\nDEPTH 4\nMAXVAL 255\nENDHDR\nabcdefgh");
    for (const auto& [extension, bytes] :
         {std::pair{"qoi", qoi}, std::pair{"bmp", bmp}, std::pair{"tga", tga},
          std::pair{"pbm", pbm_raw}, std::pair{"pbm", pbm_plain}, std::pair{"ppm", ppm_plain},
          std::pair{"pgm", pgm_16}, std::pair{"pam", pam}}) {
        EXPECT_THAT(decode_failure(bytes, extension),
                    HasSubstr("too short for a picture of 8000 x 8000"))
            << extension;
    }
}

// Caps the address space at 256 MiB above what the process already uses, then decodes every
// huge file. Exit status 0 when each was refused for its size.
[[noreturn]] void decode_huge_files_under_memory_cap(const std::vector<HugeFile>& files) {
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = cap;
    setrlimit(RLIMIT_AS, &limit);
    size_t refused = 0;
    for (const HugeFile& f : files) {
        std::string error;
        if (!decode_image(f.bytes, f.extension, error) &&
            error.find("too large") != std::string::npos) {
            ++refused;
        }
    }
    std::exit(refused == files.size() ? 0 : 1);
}

// A decoder that allocated the picture before checking its size would abort in the child.
TEST(CodecBadInputDeathTest, HugeDeclaredSizesAllocateNothingLarge) {
    const std::vector<HugeFile> files = huge_files();
    EXPECT_EXIT(decode_huge_files_under_memory_cap(files), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------------------
// Noise

// Random bytes, alone or behind each format's signature, never decode and never crash.
TEST(CodecBadInput, NoiseFailsWithAMessage) {
    const std::map<std::string, std::string> signatures = {
        {"jpg", "\xFF\xD8\xFF\xE0"},
        {"png", "\x89PNG\r\n\x1A\n"},
        {"webp", "RIFF\x40\0\0\0WEBPVP8L"},
        {"tif", "II*\0\x08\0\0\0"},
        {"bmp", "BM"},
        {"tga", ""},
        {"qoi", "qoif"},
        {"pam", "P7\n"},
        {"ppm", "P6\n"},
        {"gif", "GIF89a"},
    };
    uint32_t state = 99;
    for (const Format& f : kFormats) {
        for (size_t size : {1u, 7u, 64u, 1000u, 20000u}) {
            for (int with_signature = 0; with_signature < 2; ++with_signature) {
                std::string text = with_signature ? signatures.at(f.extension) : "";
                for (size_t i = 0; i < size; ++i) {
                    state = state * 1664525u + 1013904223u;
                    text.push_back(char(state >> 24));
                }
                const std::vector<uint8_t> bytes(text.begin(), text.end());
                const std::string error = decode_failure(bytes, f.extension);
                EXPECT_THAT(error, StartsWith(prefix_of(f))) << f.name << " noise " << size;
            }
        }
    }
}

}  // namespace
}  // namespace pixveil
