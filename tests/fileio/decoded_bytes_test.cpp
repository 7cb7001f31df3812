// Every byte of a decoded picture comes from the file: a file cut short is refused, and no
// library's unwritten buffer reaches the pixels. Run under valgrind (scripts/test.sh does), a
// byte computed from uninitialised memory fails the comparisons below; without it, the
// pictures opened first leave a known colour on the heap that a leak would show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fileio/image_codec.h"
#include "support/library_codecs.h"

namespace pixveil {
namespace {

using ::testing::HasSubstr;

constexpr uint8_t kEarlier[3] = {0xAB, 0xCD, 0xEF};  // the colour of the picture opened first

// How many pixels of `image` have the colour of pixel 0 of `earlier`.
size_t pixels_coloured_as(const RgbaImage& image, const RgbaImage& earlier) {
    size_t count = 0;
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        if (std::equal(&image.pixels[i], &image.pixels[i + 3], earlier.pixels.begin())) ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------------------
// TGA

struct TgaLayout {
    const char* name;
    uint8_t image_type;  // 1 colour-mapped, 2 true colour, 3 grey
    uint8_t pixel_bits;
};

void put_le16(std::vector<uint8_t>& bytes, size_t at, unsigned value) {
    bytes[at] = uint8_t(value), bytes[at + 1] = uint8_t(value >> 8);
}

// An uncompressed w x h TGA of one colour (grey files take its first byte), stored from the
// top, with a 3-byte ID field and, when colour-mapped, a 2-entry map whose entry 1 is it.
std::vector<uint8_t> flat_tga(const TgaLayout& layout, uint32_t w, uint32_t h,
                              const uint8_t (&rgb)[3]) {
    std::vector<uint8_t> tga(18, 0);
    tga[0] = 3;  // ID length
    tga[2] = layout.image_type;
    if (layout.image_type == 1) {
        tga[1] = 1;
        put_le16(tga, 5, 2);  // two map entries of 24 bits
        tga[7] = 24;
    }
    put_le16(tga, 12, w), put_le16(tga, 14, h);
    tga[16] = layout.pixel_bits;
    tga[17] = 0x20;  // top-left origin
    tga.insert(tga.end(), {'i', 'd', '!'});
    if (layout.image_type == 1) tga.insert(tga.end(), {0, 0, 0, rgb[2], rgb[1], rgb[0]});
    for (uint32_t i = 0; i < w * h; ++i) {
        switch (layout.image_type) {
            case 1:
                tga.push_back(1);
                break;
            case 3:
                tga.push_back(rgb[0]);
                break;
            default:
                tga.insert(tga.end(), {rgb[2], rgb[1], rgb[0]});
                if (layout.pixel_bits == 32) tga.push_back(255);
        }
    }
    return tga;
}

// A TGA cut inside its last row was opened with the rest of that row left as the heap held
// it: after a picture of one colour, a third of the row showed that colour.
TEST(DecodedBytes, UncompressedTgaCutInsideItsLastRowIsRefused) {
    const TgaLayout layouts[] = {
        {"24-bit true colour", 2, 24},
        {"32-bit true colour", 2, 32},
        {"8-bit grey", 3, 8},
        {"8-bit colour-mapped", 1, 8},
    };
    constexpr uint32_t kWidth = 97, kHeight = 5;
    for (const TgaLayout& layout : layouts) {
        const std::vector<uint8_t> earlier = flat_tga(layout, kWidth, kHeight, kEarlier);
        std::string error;
        const std::optional<RgbaImage> opened = decode_image(earlier, "tga", error);
        ASSERT_TRUE(opened) << layout.name << ": " << error;
        ASSERT_EQ(pixels_coloured_as(*opened, *opened), size_t(kWidth) * kHeight) << layout.name;

        const uint8_t black[3] = {0, 0, 0};
        const std::vector<uint8_t> whole = flat_tga(layout, kWidth, kHeight, black);
        const size_t pixel_bytes = layout.image_type == 2 ? layout.pixel_bits / 8 : 1;
        for (const size_t missing : {size_t(1), pixel_bytes * kWidth * 2 / 3}) {
            const std::vector<uint8_t> cut(whole.begin(), whole.end() - ptrdiff_t(missing));
            error.clear();
            const std::optional<RgbaImage> image = decode_image(cut, "tga", error);
            EXPECT_FALSE(image) << layout.name << " missing " << missing << " bytes opened with "
                                << pixels_coloured_as(*image, *opened)
                                << " pixels of the earlier colour";
            EXPECT_THAT(error, HasSubstr("ends before the picture is complete")) << layout.name;
        }
        // The length the check asks for is exact: the whole file, ID field and map included,
        // opens as black.
        const std::optional<RgbaImage> image = decode_image(whole, "tga", error);
        ASSERT_TRUE(image) << layout.name << ": " << error;
        for (size_t i = 0; i < image->pixels.size(); i += 4)
            ASSERT_EQ(image->pixels[i] + image->pixels[i + 1] + image->pixels[i + 2], 0)
                << layout.name << " at byte " << i;
    }
}

// ---------------------------------------------------------------------------------------
// JPEG

// A flat w x h picture.
RgbaImage flat_picture(uint32_t w, uint32_t h, const uint8_t (&rgb)[3]) {
    RgbaImage image{w, h, {}};
    for (uint32_t i = 0; i < w * h; ++i)
        image.pixels.insert(image.pixels.end(), {rgb[0], rgb[1], rgb[2], 255});
    return image;
}

struct JpegLayout {
    const char* name;
    std::vector<test::JpegSampling> sampling;
    test::JpegScans scans;
};

// libjpeg-turbo's colour conversion reads past the end of the rows its upsampler writes; with
// a component upsampled only vertically that padding was never written, and the last column
// came out computed from uninitialised memory (valgrind shows it, djpeg has it too). Widths
// not a multiple of the sampling and of the vector width show it.
TEST(DecodedBytes, JpegWithUnusualSamplingIsWhollyDefined) {
    const JpegLayout layouts[] = {
        {"2x2 1x2 2x1", {{2, 2}, {1, 2}, {2, 1}}, test::JpegScans::Baseline},
        {"2x2 1x2 2x1 progressive", {{2, 2}, {1, 2}, {2, 1}}, test::JpegScans::Progressive},
        {"4:4:0", {{1, 2}, {1, 1}, {1, 1}}, test::JpegScans::Baseline},
        {"4x2 1x1 1x1", {{4, 2}, {1, 1}, {1, 1}}, test::JpegScans::Baseline},
        {"2x2 2x1 1x2", {{2, 2}, {2, 1}, {1, 2}}, test::JpegScans::Baseline},
        {"4:2:0", {}, test::JpegScans::Baseline},
    };
    const uint8_t colour[3] = {200, 40, 90};
    for (const uint32_t width : {97u, 3u}) {
        for (const JpegLayout& layout : layouts) {
            // The earlier picture leaves its colour in the heap blocks the decoder reuses.
            std::string error;
            ASSERT_TRUE(
                decode_image(test::libjpeg_encode(flat_picture(width, 31, kEarlier)), "jpg", error))
                << error;
            const std::vector<uint8_t> file = test::libjpeg_encode(
                flat_picture(width, 31, colour), layout.scans, 0, layout.sampling);
            const std::optional<RgbaImage> image = decode_image(file, "jpg", error);
            ASSERT_TRUE(image) << layout.name << ": " << error;
            size_t off = 0;
            for (size_t i = 0; i < image->pixels.size(); ++i) {
                const int expected = i % 4 == 3 ? 255 : colour[i % 4];
                if (std::abs(int(image->pixels[i]) - expected) > 3) ++off;
            }
            EXPECT_EQ(off, 0u) << layout.name << ", " << width << " pixels wide";
        }
    }
}

// ---------------------------------------------------------------------------------------
// TIFF

// The colour of region `index`, distinct from its neighbours.
std::array<uint8_t, 3> region_colour(uint32_t index) {
    return {uint8_t(40 + index * 50 % 200), uint8_t(200 - index * 30 % 180),
            uint8_t(90 + index * 70 % 160)};
}

struct TiffJpegLayout {
    const char* name;
    uint16_t horizontal, vertical;  // YCbCr subsampling
    uint32_t tile;                  // 0: strips of 16 rows
};

// A w x h JPEG-compressed YCbCr TIFF written by libtiff, each strip or tile one flat colour.
std::vector<uint8_t> jpeg_ycbcr_tiff(const TiffJpegLayout& layout, uint32_t w, uint32_t h) {
    const std::string path =
        ::testing::TempDir() + "decoded_bytes_" + std::to_string(getpid()) + ".tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, layout.horizontal, layout.vertical);
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const uint32_t piece = layout.tile != 0 ? layout.tile : 16;
    const uint32_t across = (w + piece - 1) / piece;
    const auto colour_at = [&](uint32_t x, uint32_t y) {
        return region_colour(layout.tile != 0 ? y / piece * across + x / piece : y / piece);
    };
    if (layout.tile != 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, piece);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, piece);
        std::vector<uint8_t> tile(size_t(piece) * piece * 3);
        for (uint32_t top = 0; top < h; top += piece) {
            for (uint32_t left = 0; left < w; left += piece) {
                for (size_t i = 0; i < size_t(piece) * piece; ++i) {
                    const auto c = colour_at(left, top);
                    std::copy(c.begin(), c.end(), tile.begin() + ptrdiff_t(i * 3));
                }
                EXPECT_GT(TIFFWriteTile(tif, tile.data(), left, top, 0, 0), 0);
            }
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, piece);
        std::vector<uint8_t> row(size_t(w) * 3);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const auto c = colour_at(x, y);
                std::copy(c.begin(), c.end(), row.begin() + ptrdiff_t(x * 3));
            }
            EXPECT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
        }
    }
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    std::remove(path.c_str());
    return bytes;
}

// libtiff hands JPEG-compressed YCbCr to libjpeg-turbo with its own buffers, and with 4 x 2
// subsampling (or the vertical-only ones TIFF does not allow) the colour conversion read their
// unwritten padding. Strips and tiles, the last ones cut by the picture's edge, each come back
// in their place and colour.
TEST(DecodedBytes, JpegCompressedYcbcrTiffIsWhollyDefined) {
    const TiffJpegLayout layouts[] = {
        {"4x2 strips", 4, 2, 0}, {"1x2 strips", 1, 2, 0}, {"2x2 strips", 2, 2, 0},
        {"1x1 strips", 1, 1, 0}, {"4x2 tiles", 4, 2, 32}, {"2x1 tiles", 2, 1, 32},
    };
    constexpr uint32_t kWidth = 97, kHeight = 40;
    for (const TiffJpegLayout& layout : layouts) {
        std::string error;
        const std::optional<RgbaImage> image =
            decode_image(jpeg_ycbcr_tiff(layout, kWidth, kHeight), "tif", error);
        ASSERT_TRUE(image) << layout.name << ": " << error;
        ASSERT_EQ(image->width, kWidth) << layout.name;
        ASSERT_EQ(image->height, kHeight) << layout.name;
        const uint32_t piece = layout.tile != 0 ? layout.tile : 16;
        const uint32_t across = (kWidth + piece - 1) / piece;
        size_t off = 0;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const auto want =
                    region_colour(layout.tile != 0 ? y / piece * across + x / piece : y / piece);
                const uint8_t* px = &image->pixels[image->offset(x, y)];
                for (int c = 0; c < 3; ++c)
                    off += std::abs(int(px[c]) - int(want[size_t(c)])) > 3;
                off += px[3] != 255;
            }
        }
        EXPECT_EQ(off, 0u) << layout.name;
    }
}

}  // namespace
}  // namespace pixveil
