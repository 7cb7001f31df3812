// The codec layer: dispatch by extension, round trips through every writable format, what
// each encoder writes, and the conversion of each decoder's input to 8-bit RGBA.
#include <gif_lib.h>
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "fileio/codec_test_pictures.h"
#include "fileio/decode_size_limit.h"
#include "fileio/image_codec.h"
#include "support/scratch_directory.h"

namespace pixveil {
namespace {

using ::testing::HasSubstr;
using testing::make_test_picture;
using testing::opaque;

// A helper that returns a value cannot use ASSERT, which returns nothing, so a failed encode is
// recorded with EXPECT and the test goes on with whatever bytes are in out.
std::vector<uint8_t> encode_or_fail(const RgbaImage& image, std::string_view extension) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(encode_image(image, extension, out, error)) << extension << ": " << error;
    return out;
}

// On failure the test is marked as failed and gets a default-constructed picture, so a comparison
// after the call still has an object to work on. Tests that index into the pixels check the size
// first where the loop depends on it.
RgbaImage decode_or_fail(const std::vector<uint8_t>& bytes, std::string_view extension) {
    std::string error;
    std::optional<RgbaImage> image = decode_image(bytes, extension, error);
    EXPECT_TRUE(image.has_value()) << extension << ": " << error;
    return image.value_or(RgbaImage{});
}

// The mirror of decode_or_fail: success is the failure here. The message is returned rather than
// checked, so the caller can match the part it cares about.
std::string decode_error(const std::vector<uint8_t>& bytes, std::string_view extension) {
    std::string error;
    EXPECT_FALSE(decode_image(bytes, extension, error).has_value()) << extension;
    return error;
}

// Nothing compares the buffer with width x height x 4. One test relies on that: it passes an empty
// buffer and fills it afterwards.
RgbaImage picture_from(uint32_t width, uint32_t height, std::vector<uint8_t> pixels) {
    return RgbaImage{width, height, std::move(pixels)};
}

// The copy goes by the length of the view, not up to a zero byte, so rasters that contain zero
// bytes arrive whole when the caller passes a std::string.
std::vector<uint8_t> bytes_of(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Names are fixed, so two calls with the same name in one test give the same path. The writers
// here read their file back before they return, which lets the next call overwrite it.
std::string temp_path(const std::string& name) {
    return (test::own_test_directory() / name).string();
}

// A grey and an all-black-or-white version of the test picture, for PGM and PBM.
RgbaImage grey_picture(uint32_t width, uint32_t height) {
    RgbaImage image = make_test_picture(width, height);
    // With R, G and B equal, the Rec. 601 weights (0.299 + 0.587 + 0.114 = 1) give back the same
    // value, so the conversion to PGM changes nothing. Alpha must be 255 because PGM has no place
    // for it and it is read back as opaque.
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i + 1] = image.pixels[i + 2] = image.pixels[i];
        image.pixels[i + 3] = 255;
    }
    return image;
}

// Cuts at the same threshold as the PBM encoder, so a pixel becomes 0 or 255 before it is written
// and one bit is enough to restore it: 127 turns into 0, 128 into 255.
RgbaImage bilevel_picture(uint32_t width, uint32_t height) {
    RgbaImage image = grey_picture(width, height);
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        const uint8_t v = image.pixels[i] < 128 ? 0 : 255;
        image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = v;
    }
    return image;
}

// ---------------------------------------------------------------------------------------
// Round trips

enum class Kept { Everything, ColourOnly, Grey, Bilevel };

// The kept value picks both the input picture and the expected result, so a new format needs just
// one more row in the table.
struct RoundTripCase {
    const char* extension;
    Kept kept;
};

// Every writable lossless format gives back what it was given (within what it can store).
TEST(CodecRoundTrip, LosslessFormatsGiveBackEveryStoredByte) {
    const RoundTripCase cases[] = {
        {"png", Kept::Everything}, {"webp", Kept::Everything},
        {"tif", Kept::Everything}, {"tiff", Kept::Everything},
        {"bmp", Kept::Everything}, {"tga", Kept::Everything},
        {"qoi", Kept::Everything}, {"pam", Kept::Everything},
        {"ppm", Kept::ColourOnly},  // alpha dropped, read back as 255
        {"pnm", Kept::ColourOnly}, {"pgm", Kept::Grey},
        {"pbm", Kept::Bilevel},
    };
    // A single pixel, odd sizes (row padding, PBM bit packing) and a wide strip.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {37, 23}, {9, 2}, {700, 3}};
    for (const RoundTripCase& c : cases) {
        // In PBM a row of 37 pixels takes 5 bytes with 3 bits unused, and a row of 9 takes 2 bytes
        // with 7 unused. Widths that are multiples of 8 would not show a mistake in that padding.
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(std::string(c.extension) + " " + std::to_string(w) + "x" +
                         std::to_string(h));
            // Grey and bilevel formats get an input already reduced to what they can store, so the
            // input is also the expected output. Just the colour formats without alpha need a
            // changed expectation.
            RgbaImage input = c.kept == Kept::Grey      ? grey_picture(w, h)
                              : c.kept == Kept::Bilevel ? bilevel_picture(w, h)
                                                        : make_test_picture(w, h);
            const RgbaImage expected = c.kept == Kept::ColourOnly ? opaque(input) : input;
            EXPECT_EQ(decode_or_fail(encode_or_fail(input, c.extension), c.extension), expected);
        }
    }
}

// JPEG is lossy: the colours come back close, alpha is 255 everywhere.
TEST(CodecRoundTrip, JpegComesBackCloseAndOpaque) {
    RgbaImage input = make_test_picture(64, 48);
    // Smooth content only: the noisy rows would dominate the error.
    for (uint32_t y = 0; y < input.height; ++y) {
        for (uint32_t x = 0; x < input.width; ++x) {
            uint8_t* px = input.pixels.data() + input.offset(x, y);
            // The factors keep the ramps inside a byte: 63 * 4 = 252 and 47 * 5 = 235. The third
            // channel runs from 81 to 191; adding 128 first keeps the unsigned sum from wrapping
            // when y is larger than x.
            px[0] = uint8_t(x * 4), px[1] = uint8_t(y * 5), px[2] = uint8_t(128 + x - y);
        }
    }
    for (const char* extension : {"jpg", "jpeg"}) {
        const RgbaImage output = decode_or_fail(encode_or_fail(input, extension), extension);
        // The size checks must stop the test, because the loop below uses the input's offsets to
        // read the output.
        ASSERT_EQ(output.width, input.width);
        ASSERT_EQ(output.height, input.height);
        double total_error = 0;
        for (size_t i = 0; i < input.pixels.size(); i += 4) {
            for (int c = 0; c < 3; ++c)
                total_error += std::abs(output.pixels[i + c] - input.pixels[i + c]);
            EXPECT_EQ(output.pixels[i + 3], 255);
        }
        // The error is a mean over the colour samples: 64 * 48 * 3 = 9216 of them, so the sum must
        // stay below 18432. Alpha is left out of the mean and compared exactly in the loop.
        EXPECT_LT(total_error / (input.pixels.size() / 4 * 3), 2.0) << extension;
    }
}

// Saving as JPEG drops alpha without blending: a transparent red pixel is written red.
TEST(CodecRoundTrip, JpegKeepsTheColourOfTransparentPixels) {
    // Starts without pixels; the loop appends 256 times 4 bytes, which gives the 1024 bytes a 16 x
    // 16 picture needs.
    RgbaImage input = picture_from(16, 16, {});
    for (int i = 0; i < 16 * 16; ++i)
        input.pixels.insert(input.pixels.end(), {250, 0, 0, 0});
    const RgbaImage output = decode_or_fail(encode_or_fail(input, "jpg"), "jpg");
    const uint8_t* px = output.pixels.data() + output.offset(8, 8);
    // The margins leave room for JPEG loss around (250, 0, 0). Blending at alpha 0 would show the
    // background instead: black fails the red check, white fails the green and blue ones.
    EXPECT_GT(px[0], 235);
    EXPECT_LT(px[1], 15);
    EXPECT_LT(px[2], 15);
    EXPECT_EQ(px[3], 255);
}

// ---------------------------------------------------------------------------------------
// What the encoders write

// PNG: 8-bit RGBA (colour type 6); JPEG: three 8-bit components, quality 75; WebP: lossless.
TEST(CodecOutput, HeadersShowTheRequiredEncodings) {
    const RgbaImage picture = make_test_picture(20, 10);

    const std::vector<uint8_t> png = encode_or_fail(picture, "png");
    // The last byte read below is at index 25. The 8-byte signature and the 4-byte chunk length
    // put the chunk name at 12; width and height take 16 to 23, so bit depth is at 24 and colour
    // type at 25.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 6);  // colour type: RGB with alpha

    const std::vector<uint8_t> jpeg = encode_or_fail(picture, "jpg");
    bool saw_frame = false, saw_luma_table = false;
    // Walks the segments from just after the 2-byte start marker. The bound i + 9 covers the
    // furthest byte read in the body, the component count of the frame header.
    for (size_t i = 2; i + 9 < jpeg.size() && jpeg[i] == 0xFF;) {
        const uint8_t marker = jpeg[i + 1];
        // The length is big-endian and counts its own two bytes but not the marker, hence the step
        // of 2 + length. A segment at 2 with length 16 is followed by one at 20.
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (marker == 0xC0) {  // baseline frame: precision, height, width, components
            saw_frame = true;
            EXPECT_EQ(jpeg[i + 4], 8);
            EXPECT_EQ(jpeg[i + 9], 3);
        }
        // The low four bits of the first payload byte are the table number, the high four its
        // precision. Table 0 is the one for luminance, and its first entry follows directly.
        if (marker == 0xDB && (jpeg[i + 4] & 0x0F) == 0) {
            // The first entry of the standard luminance table (16) scaled to quality 75
            // by the IJG rule: (16 * 50 + 50) / 100 = 8.
            saw_luma_table = true;
            EXPECT_EQ(jpeg[i + 5], 8);
        }
        // After the scan header comes entropy-coded data without segment lengths, so the walk
        // cannot go on. The tables and the frame header stand before it.
        if (marker == 0xDA) break;
        i += 2 + length;
    }
    // Without these flags a walk that stopped early would skip the checks in the loop and still
    // pass.
    EXPECT_TRUE(saw_frame);
    EXPECT_TRUE(saw_luma_table);

    const std::vector<uint8_t> webp = encode_or_fail(picture, "webp");
    const std::string webp_text(webp.begin(), webp.end());
    EXPECT_EQ(webp_text.substr(0, 4), "RIFF");
    // The chunk name is searched for in the whole file because an extended header may stand before
    // the image data. A lossy picture would carry "VP8 " with a space instead.
    EXPECT_NE(webp_text.find("VP8L"), std::string::npos) << "not lossless";
}

// PGM takes the Rec. 601 grey of each pixel; PBM marks grey below 128 as black (bit 1).
TEST(CodecOutput, GreyAndBilevelConversions) {
    struct Case {
        uint8_t r, g, b;
        uint8_t grey;  // round(0.299 R + 0.587 G + 0.114 B)
        bool black;
    };
    // The pure colours show the weights: 0.299 * 255 = 76.2 gives 76, 0.587 * 255 = 149.7 gives
    // 150, 0.114 * 255 = 29.1 gives 29. The greys 127 and 128 sit on either side of the black
    // threshold.
    const Case cases[] = {
        {255, 0, 0, 76, true},      {0, 255, 0, 150, false},     {0, 0, 255, 29, true},
        {127, 127, 127, 127, true}, {128, 128, 128, 128, false}, {255, 255, 255, 255, false},
    };
    for (const Case& c : cases) {
        // Alpha is 0 on purpose: the expected greys hold only if the encoders leave transparency
        // out of the calculation.
        const RgbaImage pixel = picture_from(1, 1, {c.r, c.g, c.b, 0});
        const std::vector<uint8_t> pgm = encode_or_fail(pixel, "pgm");
        // A 1 x 1 raster is the last byte of the file, so the header need not be parsed.
        EXPECT_EQ(pgm.back(), c.grey) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        const std::vector<uint8_t> pbm = encode_or_fail(pixel, "pbm");
        // PBM fills a byte from the top bit, so one black pixel is 0x80 and one white pixel 0x00,
        // with the seven unused bits zero.
        EXPECT_EQ(pbm.back(), c.black ? 0x80 : 0x00) << int(c.r) << "," << int(c.g);
    }
}

// Formats with a size ceiling refuse larger pictures instead of writing a broken file.
TEST(CodecOutput, PicturesBeyondAFormatsSizeFieldsAreRefused) {
    struct Case {
        const char* extension;
        uint32_t width, height;
        const char* message;
    };
    // Each width is one more than the format can hold: TGA has 16-bit size fields, WebP allows
    // 16383 (14 bits). A height of 1 keeps the buffers small, 256 KiB for the larger one.
    const Case cases[] = {
        {"tga", 65536, 1, "65535"},
        {"webp", 16384, 1, "16383"},
    };
    for (const Case& c : cases) {
        const RgbaImage image = make_blank_image(c.width, c.height);
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(encode_image(image, c.extension, out, error)) << c.extension;
        EXPECT_THAT(error, HasSubstr(c.message)) << c.extension;
    }
}

// ---------------------------------------------------------------------------------------
// Dispatch by extension

TEST(CodecDispatch, ExtensionCaseIsIgnored) {
    const RgbaImage picture = make_test_picture(5, 4);
    for (const char* extension :
         {"PNG", "Jpg", "JPEG", "WebP", "TIF", "TiFf", "BMP", "Tga", "QOI", "PAM", "PPM", "Pnm"}) {
        // Works on a copy, since the original spelling is still needed for the calls below. The
        // cast to unsigned char in the loop matters because tolower is undefined for negative
        // values other than EOF.
        std::string lower(extension);
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const std::vector<uint8_t> bytes = encode_or_fail(picture, extension);
        EXPECT_EQ(bytes, encode_or_fail(picture, lower)) << extension;
        // Both decodes start from the same bytes and are compared with each other, not with the
        // picture, because JPEG and the formats without alpha do not return the input exactly.
        EXPECT_EQ(decode_or_fail(bytes, extension), decode_or_fail(bytes, lower)) << extension;
    }
}

// An extension that names no format fails both ways and says which extension it was.
TEST(CodecDispatch, UnknownExtensionsAreNamedInTheError) {
    const RgbaImage picture = make_test_picture(2, 2);
    // The bytes are a valid PNG, so the refusals below must come from the extension and not from
    // the content.
    const std::vector<uint8_t> png = encode_or_fail(picture, "png");
    // Near misses of real names: one letter too many, one too few, a trailing space. They would be
    // accepted if the lookup matched prefixes or trimmed its input.
    for (const char* extension : {"txt", "pngx", "jp", "PNG ", "heix"}) {
        std::string error = decode_error(png, extension);
        EXPECT_THAT(error, HasSubstr("unsupported image format"));
        EXPECT_THAT(error, HasSubstr(extension));
        std::vector<uint8_t> out;
        // Cleared so that the decoder's message, which contains the same words, cannot satisfy the
        // checks on the encoder.
        error.clear();
        EXPECT_FALSE(encode_image(picture, extension, out, error));
        EXPECT_THAT(error, HasSubstr("unsupported image format"));
        EXPECT_THAT(error, HasSubstr(extension));
    }
    EXPECT_THAT(decode_error(png, ""), HasSubstr("no extension"));
}

// GIF is read only: writing it is refused with a message saying so.
TEST(CodecDispatch, ReadOnlyFormatCannotBeWritten) {
    for (const char* extension : {"gif", "GIF"}) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(encode_image(make_test_picture(3, 3), extension, out, error));
        EXPECT_THAT(error, HasSubstr("GIF format cannot be written"));
        // A refused write must leave the output without a single byte, so that a caller has
        // nothing it could save by mistake.
        EXPECT_TRUE(out.empty());
    }
}

// The encoders are never handed a picture that does not hold together.
TEST(CodecDispatch, MalformedPicturesAreRefusedBeforeEncoding) {
    const RgbaImage empty{0, 0, {}};
    // 63 bytes where 4 x 4 pixels need 64. One byte is the smallest shortage, so a check that
    // compares whole rows or pixels loosely would let it through.
    const RgbaImage short_buffer{4, 4, std::vector<uint8_t>(4 * 4 * 4 - 1)};
    for (const char* extension : {"png", "jpg", "webp", "tif", "bmp", "tga", "qoi", "pam"}) {
        for (const RgbaImage* image : {&empty, &short_buffer}) {
            std::vector<uint8_t> out;
            std::string error;
            EXPECT_FALSE(encode_image(*image, extension, out, error)) << extension;
            EXPECT_FALSE(error.empty());
        }
    }
}

// ---------------------------------------------------------------------------------------
// Decoded size limit

TEST(CodecSizeLimit, BoundaryOfTheDecodedSizeCheck) {
    struct Case {
        uint64_t width, height;
        bool accepted;
    };
    // The limit is in bytes at 4 per pixel: 8192 * 16384 * 4 = 2^29, and 2^27 * 4 is the same. In
    // the last case 2^40 * 2^40 = 2^80, which is 0 in 64-bit arithmetic and would look tiny if the
    // product were formed before the check.
    const Case cases[] = {
        {1, 1, true},
        {8192, 16384, true},   // exactly 512 MiB
        {8192, 16385, false},  // one row more
        {1, uint64_t(1) << 27, true},
        {1, (uint64_t(1) << 27) + 1, false},
        {0, 10, false},
        {10, 0, false},
        {UINT32_MAX, UINT32_MAX, false},                // the product overflows 32 bits
        {uint64_t(1) << 40, uint64_t(1) << 40, false},  // and 64 bits
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(check_decoded_size(c.width, c.height, error), c.accepted)
            << c.width << " x " << c.height;
        // The message goes with the result: empty when the size is accepted, filled when it is
        // refused.
        EXPECT_EQ(error.empty(), c.accepted);
    }
    std::string error;
    // 40000 * 30000 * 4 is 4.8 billion bytes, far over the limit. The result is ignored here
    // because the text is what is tested: it must name both the size and the limit.
    check_decoded_size(40000, 30000, error);
    EXPECT_THAT(error, HasSubstr("40000 x 30000"));
    EXPECT_THAT(error, HasSubstr("512 MiB"));
}

// ---------------------------------------------------------------------------------------
// 16-bit samples: rounded to the nearest 8-bit value, round(v / 257), in every format that
// stores them. Truncating (v >> 8) would give 0 for 129 and 1 for 386.

const uint16_t kWideSamples[] = {0, 128, 129, 385, 386, 32767, 32768, 65406, 65407, 65535};

// The divisor is 65535 / 255 = 257. The samples come in pairs around a rounding step: 128 / 257 =
// 0.498 gives 0, 129 / 257 = 0.502 gives 1; 32767 gives 127, 32768 gives 128. Since 257 is odd, no
// sample falls exactly on a half.
uint8_t expected_8_bit(uint16_t v) {
    return uint8_t(std::lround(v / 257.0));
}

// Writes twice: the first call has no buffer and just reports the size needed, the second fills a
// buffer of that size.
std::vector<uint8_t> png_grey_16(const std::vector<uint16_t>& samples) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(samples.size());
    image.height = 1;
    image.format = PNG_FORMAT_LINEAR_Y;  // 16-bit grey, written without conversion
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, samples.data(), 0, nullptr));
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(
        png_image_write_to_memory(&image, out.data(), &size, 0, samples.data(), 0, nullptr));
    // The second call stores the number of bytes it really wrote in size, so the vector is cut to
    // that.
    out.resize(size);
    return out;
}

// `mode` "wl" or "wb": little- or big-endian, so libtiff's byte swapping is covered too.
std::vector<uint8_t> tiff_grey_16(const std::vector<uint16_t>& samples, const char* mode) {
    const std::string path = temp_path("grey16.tif");
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(samples.size()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // libtiff may swap the bytes of the row in place when the file's byte order differs from the
    // machine's. The copy keeps the caller's samples intact; they are used again for the other
    // files and for the expected values.
    std::vector<uint16_t> row = samples;
    TIFFWriteScanline(tif, row.data(), 0, 0);
    // Closing writes the directory that describes the picture, so the file can be read only after
    // this.
    TIFFClose(tif);
    return testing::read_whole_file(path);
}

std::vector<uint8_t> netpbm_grey_16(const std::vector<uint16_t>& samples, bool pam) {
    std::string text = pam ? "P7\nWIDTH " + std::to_string(samples.size()) +
                                 "\nHEIGHT 1\nDEPTH 1\nMAXVAL 65535\nENDHDR\n"
                           : "P5\n" + std::to_string(samples.size()) + " 1\n65535\n";
    // A maxval above 255 means two bytes per sample, high byte first: 386 is stored as 0x01 0x82.
    // PGM and PAM share this raster and differ only in the header.
    for (uint16_t v : samples)
        text += {char(v >> 8), char(v & 0xFF)};
    return bytes_of(text);
}

TEST(CodecConversion, SixteenBitSamplesAreRounded) {
    const std::vector<uint16_t> samples(std::begin(kWideSamples), std::end(kWideSamples));
    const std::pair<const char*, std::vector<uint8_t>> files[] = {
        {"png", png_grey_16(samples)},          {"tif", tiff_grey_16(samples, "wl")},
        {"tiff", tiff_grey_16(samples, "wb")},  {"pgm", netpbm_grey_16(samples, false)},
        {"pam", netpbm_grey_16(samples, true)},
    };
    for (const auto& [extension, bytes] : files) {
        const RgbaImage image = decode_or_fail(bytes, extension);
        // Guards the loop below, which reads one pixel for each sample. The pictures are one row
        // high, so x * 4 is the whole offset.
        ASSERT_EQ(image.width, samples.size()) << extension;
        for (size_t x = 0; x < samples.size(); ++x) {
            const uint8_t* px = image.pixels.data() + x * 4;
            const uint8_t want = expected_8_bit(samples[x]);
            EXPECT_EQ(px[0], want) << extension << " sample " << samples[x];
            EXPECT_EQ(px[1], want);
            EXPECT_EQ(px[2], want);
            EXPECT_EQ(px[3], 255);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Netpbm: every kind, plain and raw, comments, maxvals other than 255

TEST(CodecConversion, NetpbmKindsDecodeToRgba) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<uint8_t> rgba;
    };
    // 0x40 is 01000000 in bits; read from the top, the first three are white, black, white, and
    // the other five are padding.
    const std::string raw_bits = "P4\n3 1\n" + std::string(1, char(0x40));  // 0 1 0
    // Where the expected bytes are not obvious: sample 1 of maxval 2 is 127.5 and rounds up to
    // 128, the letters ABC are 65, 66, 67, and "d2" is grey 100 with alpha 50. In PBM 1 is black,
    // while in the PAM case with maxval 1 it is white.
    const Case cases[] = {
        {"plain PBM, 1 is black",
         "P1\n# comment\n3 1\n0 1 0\n",
         {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"plain PBM digits need no spaces",
         "P1 3 1 010",
         {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"raw PBM", raw_bits, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"plain PGM with maxval 15", "P2\n2 1\n15\n0 15\n", {0, 0, 0, 255, 255, 255, 255, 255}},
        {"plain PGM maxval 2 rounds", "P2 1 1 2 1", {128, 128, 128, 255}},
        {"plain PPM", "P3\n1 1\n255\n10 20 30\n", {10, 20, 30, 255}},
        {"raw PPM with a comment in the header", "P6\n#x\n1 1 #y\n255\nABC", {65, 66, 67, 255}},
        {"raw PPM: only the first picture", "P6 1 1 255\nABCP6 1 1 255\nDEF", {65, 66, 67, 255}},
        {"PAM grey with alpha",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\nd2",
         {100, 100, 100, 50}},
        {"PAM black and white",
         "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nENDHDR\n\x01\x00",
         {255, 255, 255, 255, 0, 0, 0, 255}},
        {"PAM RGB",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\nxyz",
         {'x', 'y', 'z', 255}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.file.begin(), c.file.end());
        // A std::string made from a literal ends at the first zero byte, so the black-and-white
        // PAM loses its last sample. It is put back here; the test for the final 0x01 picks out
        // that case alone.
        if (c.file.starts_with("P7") && c.file.ends_with("\x01")) bytes.push_back(0);
        // One extension serves the whole table, so the kind must be recognised by the first two
        // characters of the file and not by its name.
        const RgbaImage image = decode_or_fail(bytes, "pnm");
        EXPECT_EQ(image.pixels, c.rgba) << c.what;
    }
}

TEST(CodecConversion, NetpbmRejectsBadHeadersAndSamples) {
    struct Case {
        const char* what;
        std::string file;
        const char* message;
    };
    // Each file is meant to trip one rule. The raw sample 0x0b is 11 against a maxval of 10, 65536
    // is one more than 16 bits hold, the depth 5 case has all five samples it promises, and the
    // plain PPM gives 3 of the 6 samples it needs.
    const Case cases[] = {
        {"sample above maxval (plain)", "P2\n1 1\n10\n11\n", "larger than the maximum"},
        {"sample above maxval (raw)", "P5\n1 1\n10\n\x0b", "larger than the maximum"},
        {"maxval 0", "P5\n1 1\n0\n\x00", "maximum sample value is 0"},
        {"maxval too large", "P5\n1 1\n65536\n", "too large"},
        {"PAM depth 5", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n12345", "depth 5"},
        {"PAM without MAXVAL", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nENDHDR\n1", "lacks"},
        {"PAM without ENDHDR", "P7\nWIDTH 1\nHEIGHT 1\n", "ends before"},
        {"letters for the width", "P6\nab 1\n255\n", "width is not a number"},
        {"width beyond 32 bits", "P6\n99999999999 1\n255\n", "width is too large"},
        {"not Netpbm at all", "GIF89a", "not a Netpbm file"},
        {"plain PBM pixel 2", "P1 2 1 0 2", "neither 0 nor 1"},
        {"plain PPM cut short", "P3\n2 1\n255\n1 2 3\n", "ends before"},
        {"raw header without a raster", "P6 1 1 255", "ends before"},
        {"zero width", "P6 0 1 255\n", "no pixels"},
    };
    for (const Case& c : cases) {
        // Plain, raw and PAM files alike are opened as "ppm", and the message has to name the
        // actual problem. A bare failure would not show that the right check fired.
        EXPECT_THAT(decode_error(bytes_of(c.file), "ppm"), HasSubstr(c.message)) << c.what;
    }
}

// ---------------------------------------------------------------------------------------
// BMP and TGA written by hand: bottom-up rows, row padding, palettes

TEST(CodecConversion, HandMadeBmpAndTgaFiles) {
    // Low byte first, whatever the byte order of the machine; the cast drops the higher bits.
    auto le16 = [](std::vector<uint8_t>& v, uint32_t x) {
        v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)});
    };
    auto le32 = [&](std::vector<uint8_t>& v, uint32_t x) {
        le16(v, x & 0xFFFF);
        le16(v, x >> 16);
    };

    // 24-bit BMP, 3 x 2, bottom-up: each 9-byte row is padded to 12 bytes.
    std::vector<uint8_t> bmp = {'B', 'M'};
    // The file header: total size, a reserved field, and the offset of the pixels after the
    // 14-byte and 40-byte headers. The 24 bytes of pixels are two rows of 12.
    le32(bmp, 14 + 40 + 24), le32(bmp, 0), le32(bmp, 14 + 40);
    // The info header: its own size, width, height, one plane, 24 bits. A positive height is what
    // makes the rows run from bottom to top.
    le32(bmp, 40), le32(bmp, 3), le32(bmp, 2), le16(bmp, 1), le16(bmp, 24);
    // Six zero fields complete the 40 bytes (16 are already written). The first is the
    // compression, where 0 means none.
    for (int i = 0; i < 6; ++i)
        le32(bmp, 0);
    // bottom row first, pixels stored B, G, R
    bmp.insert(bmp.end(), {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0});
    // Stored second but shown first: 1, 2, 3 in B, G, R order becomes 3, 2, 1 at the top left.
    bmp.insert(bmp.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0});
    EXPECT_EQ(decode_or_fail(bmp, "bmp").pixels,
              (std::vector<uint8_t>{3,   2, 1, 255, 6, 5,   4, 255, 9, 8, 7,   255,  // top row
                                    255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));

    // 8-bit palette BMP, 2 x 1, two palette entries.
    std::vector<uint8_t> palette_bmp = {'B', 'M'};
    // The palette stands between the headers and the pixels, so the pixel offset grows by its 8
    // bytes to 62, and 4 bytes of pixels make 66 in total.
    le32(palette_bmp, 14 + 40 + 8 + 4), le32(palette_bmp, 0), le32(palette_bmp, 14 + 40 + 8);
    le32(palette_bmp, 40), le32(palette_bmp, 2), le32(palette_bmp, 1), le16(palette_bmp, 1);
    le16(palette_bmp, 8), le32(palette_bmp, 0), le32(palette_bmp, 4), le32(palette_bmp, 0);
    // The 2 is the number of palette entries. With 0 there, an 8-bit BMP means the full 256, and
    // the pixels would be taken for palette data.
    le32(palette_bmp, 0), le32(palette_bmp, 2), le32(palette_bmp, 0);
    palette_bmp.insert(palette_bmp.end(), {10, 20, 30, 0, 40, 50, 60, 0});  // B, G, R, 0
    // Index 1, then index 0, then two bytes that pad the row to 4. The order is reversed against
    // the palette, so a decoder that ignored the indices would be noticed.
    palette_bmp.insert(palette_bmp.end(), {1, 0, 0, 0});
    EXPECT_EQ(decode_or_fail(palette_bmp, "bmp").pixels,
              (std::vector<uint8_t>{60, 50, 40, 255, 30, 20, 10, 255}));

    // Uncompressed 24-bit TGA, 2 x 2, origin bottom left (rows stored bottom-up).
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Width, height, bits per pixel and the descriptor complete the 18-byte header. Descriptor 0
    // places the origin at the bottom left.
    le16(tga, 2), le16(tga, 2), tga.push_back(24), tga.push_back(0);
    // TGA rows have no padding, so the second row starts right after 6 bytes. It is the top one:
    // blue, then (30, 20, 10) once B and R are exchanged.
    tga.insert(tga.end(), {0, 0, 255, 0, 255, 0, 255, 0, 0, 10, 20, 30});
    EXPECT_EQ(decode_or_fail(tga, "tga").pixels,
              (std::vector<uint8_t>{0, 0, 255, 255, 30, 20, 10, 255,  // top row, from the end
                                    255, 0, 0, 255, 0, 255, 0, 255}));
}

// ---------------------------------------------------------------------------------------
// GIF, written with giflib's encoder

struct GifFrame {
    // The position is relative to the logical screen, and indices must hold width * height
    // entries. They are in display order even for an interlaced frame, as make_gif does the
    // reordering.
    int left, top, width, height;
    bool interlaced;
    std::vector<uint8_t> indices;  // row by row, top to bottom
    int transparent_index;         // -1: none
};

// giflib hands over the output piece by piece; UserData is the vector passed to EGifOpen.
// Returning any other count than size would be taken as a failed write.
int append_gif_bytes(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

std::vector<uint8_t> make_gif(int screen_width, int screen_height,
                              const std::vector<GifColorType>& colours,
                              const std::vector<GifFrame>& frames) {
    // The order of calls follows the file: screen and colour map, then for each frame its control
    // block, descriptor and rows. The vector has to live until the file is closed, since giflib
    // writes into it up to then.
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append_gif_bytes, &error);
    // giflib accepts only a power of two as the number of colours and returns null otherwise. The
    // map is copied into the file's own state, so it is freed separately at the end.
    ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
    EGifPutScreenDesc(gif, screen_width, screen_height, 8, 0, map);
    for (const GifFrame& f : frames) {
        if (f.transparent_index >= 0) {
            // The 1 is the flag that makes the last byte count as a transparent index; the two
            // bytes between them are the delay. The block applies to the image that follows it, so
            // it has to be written before the descriptor.
            const uint8_t control[4] = {1, 0, 0, uint8_t(f.transparent_index)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        }
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
        std::vector<int> order;
        // giflib writes lines in the order it gets them, so interlacing must be done here. For 10
        // rows the four passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        if (f.interlaced) {
            for (int pass = 0; pass < 4; ++pass) {
                const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
                for (int y = start[pass]; y < f.height; y += step[pass])
                    order.push_back(y);
            }
        } else {
            for (int y = 0; y < f.height; ++y)
                order.push_back(y);
        }
        for (int y : order) {
            // A copy, because EGifPutLine wants a pointer it may write through and the frame is
            // const.
            std::vector<GifPixelType> row(f.indices.begin() + y * f.width,
                                          f.indices.begin() + (y + 1) * f.width);
            EGifPutLine(gif, row.data(), f.width);
        }
    }
    // Closing appends the end of the file to out, so it must happen before out is returned.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

TEST(CodecConversion, GifFirstFrameOnItsCanvas) {
    const std::vector<GifColorType> colours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // An interlaced 2 x 10 frame at (1, 2) on a 4 x 13 screen; row y uses colour y % 4, and
    // colour 0 is transparent. A second frame must be ignored.
    GifFrame first{1, 2, 2, 10, true, {}, 0};
    for (int y = 0; y < 10; ++y)
        first.indices.insert(first.indices.end(), 2, uint8_t(y % 4));
    // Blue over the whole screen and opaque. If it were drawn as well, the pixels around the first
    // frame would no longer be transparent.
    const GifFrame second{0, 0, 4, 13, false, std::vector<uint8_t>(4 * 13, 3), -1};
    const RgbaImage image = decode_or_fail(make_gif(4, 13, colours, {first, second}), "gif");
    ASSERT_EQ(image.width, 4u);
    ASSERT_EQ(image.height, 13u);
    for (uint32_t y = 0; y < 13; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint8_t* px = image.pixels.data() + image.offset(x, y);
            // The frame covers columns 1 and 2 and rows 2 to 11, which leaves a free margin on
            // each side of the screen.
            const bool inside = x >= 1 && x < 3 && y >= 2 && y < 12;
            // Canvas row 7 is frame row 5, so index 1, red. The subtraction runs only for rows
            // inside the frame, where y is at least 2 and cannot wrap.
            const int index = inside ? int(y - 2) % 4 : 0;
            if (!inside || index == 0) {
                EXPECT_EQ(px[3], 0) << x << "," << y;  // off the frame, or transparent
                continue;
            }
            EXPECT_EQ(px[0], colours[index].Red) << x << "," << y;
            EXPECT_EQ(px[1], colours[index].Green) << x << "," << y;
            EXPECT_EQ(px[2], colours[index].Blue) << x << "," << y;
            EXPECT_EQ(px[3], 255);
        }
    }
}

// ---------------------------------------------------------------------------------------
// TIFF layouts, written with libtiff directly

struct TiffLayout {
    // Describes a file by its tags, its samples and the result expected from them. The tolerance
    // is the difference allowed per byte; 0 demands an exact match.
    const char* what;
    uint16_t bits, samples, photometric, planar;
    uint16_t extra;               // EXTRASAMPLE_* for the last sample, or 0xFFFF for none
    uint32_t tile;                // 0: strips of 3 rows
    std::vector<uint8_t> stored;  // samples of a 2 x 2 picture (8-bit), pixel interleaved
    std::vector<uint8_t> rgba;
    int tolerance;
};

std::vector<uint8_t> write_tiff(const TiffLayout& layout) {
    const std::string path = temp_path("layout.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    const uint32_t width = 2, height = 2;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout.planar);
    if (layout.extra != 0xFFFF) {
        // libtiff takes this tag as a count and a pointer, so even a single value needs an array.
        const uint16_t extra[] = {layout.extra};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        // With 8 bits per sample the colour map must have 256 entries in each of its three arrays;
        // entries not set stay black.
        std::vector<uint16_t> r(256, 0), g(256, 0), b(256, 0);
        // Map values are 16-bit. These repeat one byte, so they reduce without any rounding:
        // 0xFFFF to 255, 0x8080 to 128, 0x4040 to 64.
        r[1] = 0xFFFF, g[2] = 0x8080, b[3] = 0x4040;
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    const size_t pixel_count = width * height;
    if (layout.tile != 0) {
        // The tile size must be set before TIFFTileSize and TIFFTileRowSize are asked, as they
        // compute from the tags. TIFF requires multiples of 16, so the tile is larger than the
        // picture.
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, layout.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, layout.tile);
        std::vector<uint8_t> tile(TIFFTileSize(tif), 0);
        for (uint32_t y = 0; y < height; ++y) {
            // A picture row of 2 * 3 = 6 bytes goes to the start of a tile row of 16 * 3 = 48
            // bytes. The rest stays zero, and a decoder must not let it into the result.
            std::memcpy(tile.data() + y * TIFFTileRowSize(tif),
                        layout.stored.data() + y * width * layout.samples, width * layout.samples);
        }
        TIFFWriteEncodedTile(tif, 0, tile.data(), tmsize_t(tile.size()));
    } else if (layout.planar == PLANARCONFIG_SEPARATE) {
        // With the full height in one strip, each plane is exactly one strip and the strip number
        // equals the sample number s.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        for (uint16_t s = 0; s < layout.samples; ++s) {
            // Picks one sample out of every pixel: for the RGBA case, plane 0 gets 100, 200, 255,
            // 10.
            std::vector<uint8_t> plane;
            for (size_t i = 0; i < pixel_count; ++i)
                plane.push_back(layout.stored[i * layout.samples + s]);
            TIFFWriteEncodedStrip(tif, s, plane.data(), tmsize_t(plane.size()));
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
        // Whole bytes per row: 2 for one 8-bit sample, 8 for four of them. The slices of the
        // stored samples below depend on it.
        const size_t row_bytes = width * layout.samples * layout.bits / 8;
        for (uint32_t y = 0; y < height; ++y) {
            std::vector<uint8_t> row(layout.stored.begin() + y * row_bytes,
                                     layout.stored.begin() + (y + 1) * row_bytes);
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
    }
    TIFFClose(tif);
    return testing::read_whole_file(path);
}

TEST(CodecConversion, TiffLayoutsDecodeToStraightRgba) {
    // The same value that write_tiff compares against before it sets the extra-sample tag.
    const uint16_t kNone = 0xFFFF;
    // The calculated results: with white as minimum, 100 becomes 255 - 100 = 155. Associated alpha
    // is divided out, so at alpha 128 a stored 100 becomes 100 * 255 / 128 = 199 and 50 becomes
    // 100, while alpha 0 gives zeros with no division. Unassociated colours such as 7, 8, 9 at
    // alpha 0 must survive as they are.
    const TiffLayout layouts[] = {
        {"grey, min is black",
         8,
         1,
         PHOTOMETRIC_MINISBLACK,
         PLANARCONFIG_CONTIG,
         kNone,
         0,
         {0, 100, 200, 255},
         {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 255, 255, 255, 255},
         0},
        {"grey, min is white",
         8,
         1,
         PHOTOMETRIC_MINISWHITE,
         PLANARCONFIG_CONTIG,
         kNone,
         0,
         {0, 100, 200, 255},
         {255, 255, 255, 255, 155, 155, 155, 255, 55, 55, 55, 255, 0, 0, 0, 255},
         0},
        {"grey with unassociated alpha",
         8,
         2,
         PHOTOMETRIC_MINISBLACK,
         PLANARCONFIG_CONTIG,
         EXTRASAMPLE_UNASSALPHA,
         0,
         {10, 0, 20, 64, 30, 128, 40, 255},
         {10, 10, 10, 0, 20, 20, 20, 64, 30, 30, 30, 128, 40, 40, 40, 255},
         0},
        {"RGBA, associated alpha divided out",
         8,
         4,
         PHOTOMETRIC_RGB,
         PLANARCONFIG_CONTIG,
         EXTRASAMPLE_ASSOCALPHA,
         0,
         {100, 50, 0, 128, 0, 0, 0, 0, 255, 255, 255, 255, 10, 20, 30, 255},
         {199, 100, 0, 128, 0, 0, 0, 0, 255, 255, 255, 255, 10, 20, 30, 255},
         0},
        {"RGBA, unassociated alpha kept",
         8,
         4,
         PHOTOMETRIC_RGB,
         PLANARCONFIG_CONTIG,
         EXTRASAMPLE_UNASSALPHA,
         0,
         {100, 50, 0, 128, 7, 8, 9, 0, 255, 255, 255, 255, 10, 20, 30, 255},
         {100, 50, 0, 128, 7, 8, 9, 0, 255, 255, 255, 255, 10, 20, 30, 255},
         0},
        {"RGB tiled (16 x 16 tile over 2 x 2)",
         8,
         3,
         PHOTOMETRIC_RGB,
         PLANARCONFIG_CONTIG,
         kNone,
         16,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255},
         0},
        {"RGBA in separate planes",
         8,
         4,
         PHOTOMETRIC_RGB,
         PLANARCONFIG_SEPARATE,
         EXTRASAMPLE_UNASSALPHA,
         0,
         {100, 50, 0, 128, 200, 100, 50, 255, 255, 255, 255, 255, 10, 20, 30, 255},
         {100, 50, 0, 128, 200, 100, 50, 255, 255, 255, 255, 255, 10, 20, 30, 255},
         1},
        {"8-bit palette",
         8,
         1,
         PHOTOMETRIC_PALETTE,
         PLANARCONFIG_CONTIG,
         kNone,
         0,
         {0, 1, 2, 3},
         {0, 0, 0, 255, 255, 0, 0, 255, 0, 128, 0, 255, 0, 0, 64, 255},
         0},
    };
    for (const TiffLayout& layout : layouts) {
        const RgbaImage image = decode_or_fail(write_tiff(layout), "tif");
        ASSERT_EQ(image.pixels.size(), layout.rgba.size()) << layout.what;
        for (size_t i = 0; i < layout.rgba.size(); ++i) {
            EXPECT_NEAR(image.pixels[i], layout.rgba[i], layout.tolerance)
                << layout.what << ", byte " << i;
        }
    }
}

// ---------------------------------------------------------------------------------------
// JPEG written with libjpeg directly: grey and Adobe CMYK

TEST(CodecConversion, GreyAndCmykJpegBecomeRgb) {
    // Grey: one component, copied into R, G and B.
    {
        const std::string path = temp_path("grey.jpg");
        std::FILE* file = std::fopen(path.c_str(), "wb");
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr errors{};
        // The error manager must be in place before the compressor is created, because creation
        // can already report errors. The standard one ends the process on a fatal error, so the
        // calls below have no result to check.
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, file);
        cinfo.image_width = 16, cinfo.image_height = 16, cinfo.input_components = 1;
        // The colour space must be set before jpeg_set_defaults, which derives the components of
        // the file from it. The quality follows afterwards, since the defaults bring their own.
        cinfo.in_color_space = JCS_GRAYSCALE;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 100, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        std::vector<uint8_t> row(16, 90);
        while (cinfo.next_scanline < 16) {
            // The library expects an array of row pointers, so one row is passed as the address of
            // a pointer. It advances next_scanline itself, which ends the loop.
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&cinfo, &r, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
        const RgbaImage image = decode_or_fail(testing::read_whole_file(path), "jpg");
        for (size_t i = 0; i < image.pixels.size(); i += 4) {
            // The value may be off by one through the lossy coding, but the three channels come
            // from one component and must agree exactly.
            EXPECT_NEAR(image.pixels[i], 90, 1);
            EXPECT_EQ(image.pixels[i], image.pixels[i + 1]);
            EXPECT_EQ(image.pixels[i], image.pixels[i + 2]);
            EXPECT_EQ(image.pixels[i + 3], 255);
        }
    }
    // Adobe CMYK, stored inverted: (255, 0, 0, 255) is red, (255, 255, 255, 128) mid grey.
    {
        const std::string path = temp_path("cmyk.jpg");
        std::FILE* file = std::fopen(path.c_str(), "wb");
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr errors{};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, file);
        cinfo.image_width = 16, cinfo.image_height = 16, cinfo.input_components = 4;
        // For CMYK input the defaults also write the Adobe marker. libjpeg stores the four samples
        // without inverting them, so the row below has to hold inverted values already.
        cinfo.in_color_space = JCS_CMYK;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 100, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        std::vector<uint8_t> row;
        for (int x = 0; x < 16; ++x) {
            // The colours change at x = 8, on the border of the 8 x 8 blocks, so each block is
            // flat and the sharp edge causes no ringing.
            if (x < 8)
                row.insert(row.end(), {255, 0, 0, 255});
            else
                row.insert(row.end(), {255, 255, 255, 128});
        }
        while (cinfo.next_scanline < 16) {
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&cinfo, &r, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
        const RgbaImage image = decode_or_fail(testing::read_whole_file(path), "jpeg");
        // Columns 2 and 13 lie well inside the red and the grey half.
        const uint8_t* red = image.pixels.data() + image.offset(2, 8);
        const uint8_t* grey = image.pixels.data() + image.offset(13, 8);
        EXPECT_GT(red[0], 245);
        EXPECT_LT(red[1], 10);
        EXPECT_LT(red[2], 10);
        // With inverted samples a channel is its ink value times K over 255: 255 * 128 / 255 =
        // 128. For the red half the same rule gives 255, 0, 0.
        EXPECT_NEAR(grey[0], 128, 3);
        EXPECT_NEAR(grey[1], 128, 3);
        EXPECT_NEAR(grey[2], 128, 3);
        EXPECT_EQ(red[3], 255);
    }
}

// ---------------------------------------------------------------------------------------
// WebP: lossy files, lossy with alpha, and the first frame of an animation

TEST(CodecConversion, LossyAndAnimatedWebp) {
    RgbaImage picture = make_blank_image(32, 32);
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i] = 200, picture.pixels[i + 1] = 100, picture.pixels[i + 2] = 50;
        // i / 4 is the pixel number and its remainder by 32 the column, so the left half is opaque
        // and the right half has alpha 60. The colour is the same on both sides, so blending would
        // show up on the right.
        picture.pixels[i + 3] = (i / 4) % 32 < 16 ? 255 : 60;
    }
    uint8_t* encoded = nullptr;
    // The stride is in bytes, 4 per pixel, and 90 is the quality. libwebp allocates the buffer and
    // returns 0 on failure; the bytes are copied before WebPFree releases it.
    size_t size = WebPEncodeRGBA(picture.pixels.data(), 32, 32, 32 * 4, 90, &encoded);
    ASSERT_GT(size, 0u);
    const std::vector<uint8_t> lossy(encoded, encoded + size);
    WebPFree(encoded);
    const RgbaImage decoded = decode_or_fail(lossy, "webp");
    ASSERT_EQ(decoded.pixels.size(), picture.pixels.size());
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        EXPECT_NEAR(decoded.pixels[i], picture.pixels[i], 6) << "byte " << i;
    }

    // Two frames: red, then blue. The first is the picture.
    WebPAnimEncoderOptions options;
    ASSERT_TRUE(WebPAnimEncoderOptionsInit(&options));
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(8, 6, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    // Lossless frames let the colour of the first one be compared exactly at the end.
    config.lossless = 1;
    for (int frame = 0; frame < 2; ++frame) {
        RgbaImage colour = make_blank_image(8, 6);
        for (size_t i = 0; i < colour.pixels.size(); i += 4) {
            // Frame 0 fills channel 0, red, and frame 1 channel 2, blue, so one pixel tells which
            // frame was decoded.
            colour.pixels[i + (frame == 0 ? 0 : 2)] = 255;
            colour.pixels[i + 3] = 255;
        }
        WebPPicture pic;
        WebPPictureInit(&pic);
        // These fields must be set before the import, which allocates the pixels according to
        // them. WebPPictureFree releases that memory in each round.
        pic.use_argb = 1, pic.width = 8, pic.height = 6;
        WebPPictureImportRGBA(&pic, colour.pixels.data(), 8 * 4);
        // The third argument is the start time in milliseconds: 0 for the first frame, 100 for the
        // second.
        ASSERT_TRUE(WebPAnimEncoderAdd(encoder, &pic, frame * 100, &config));
        WebPPictureFree(&pic);
    }
    // A null frame marks the end of the animation; its time of 200 gives the second frame a length
    // of 100 ms.
    WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr);
    WebPData animation;
    WebPDataInit(&animation);
    ASSERT_TRUE(WebPAnimEncoderAssemble(encoder, &animation));
    // Copied out first, because WebPDataClear frees the assembled bytes.
    const std::vector<uint8_t> animated(animation.bytes, animation.bytes + animation.size);
    WebPDataClear(&animation);
    WebPAnimEncoderDelete(encoder);
    const RgbaImage first = decode_or_fail(animated, "webp");
    ASSERT_EQ(first.width, 8u);
    ASSERT_EQ(first.height, 6u);
    EXPECT_EQ(std::vector<uint8_t>(first.pixels.begin(), first.pixels.begin() + 4),
              (std::vector<uint8_t>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace pixveil
