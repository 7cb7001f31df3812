// The PNG encoder that filters and deflates bands of rows on several threads: the file decodes
// to the input, its image data is one valid zlib stream whatever the band layout, the rows are
// filtered as libspng filters them, and the bands cost no size on photo-like pictures.
#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec_test_pictures.h"
#include "fileio/png_codec.h"

namespace pixveil {
namespace {

using testing::make_test_picture;

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

std::vector<Chunk> chunks_of(const std::vector<uint8_t>& png) {
    std::vector<Chunk> chunks;
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const uint32_t length = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 |
                                uint32_t(png[pos + 2]) << 8 | png[pos + 3];
        chunks.push_back({std::string(png.begin() + long(pos) + 4, png.begin() + long(pos) + 8),
                          std::vector<uint8_t>(png.begin() + long(pos) + 8,
                                               png.begin() + long(pos) + 8 + length)});
        pos += 12 + length;
    }
    return chunks;
}

std::vector<uint8_t> image_data_stream(const std::vector<uint8_t>& png) {
    std::vector<uint8_t> stream;
    for (const Chunk& chunk : chunks_of(png)) {
        if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
    }
    return stream;
}

// The inflated image data: the filtered rows. zlib's uncompress checks the Adler-32 trailer
// and fails on any damage, so an empty result means the stream was not valid.
std::vector<uint8_t> inflate_checked(const std::vector<uint8_t>& stream, size_t expected) {
    std::vector<uint8_t> out(expected + 1);
    uLongf length = uLongf(out.size());
    if (uncompress(out.data(), &length, stream.data(), uLong(stream.size())) != Z_OK) return {};
    out.resize(length);
    return out;
}

// The same picture written by libspng in one stream, with the settings of the earlier
// encoder, or with another memory level.
std::vector<uint8_t> libspng_png(const RgbaImage& image, int memory_level = 8) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    spng_set_option(ctx, SPNG_IMG_MEM_LEVEL, memory_level);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL);
    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    EXPECT_EQ(spng_encode_image(ctx, image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                                SPNG_ENCODE_FINALIZE),
              0);
    size_t length = 0;
    int rc = 0;
    auto* buffer = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &length, &rc));
    std::vector<uint8_t> png(buffer, buffer + length);
    std::free(buffer);
    spng_ctx_free(ctx);
    return png;
}

std::vector<uint8_t> encode(const RgbaImage& image, unsigned threads, size_t band_bytes) {
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_TRUE(encode_png(image, png, error, PngEncodeOptions{threads, band_bytes})) << error;
    return png;
}

// Smooth shading with sensor-like noise, as in a photograph.
RgbaImage photo_like(uint32_t width, uint32_t height) {
    RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    uint32_t state = 99;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            uint8_t* px = image.pixels.data() + image.offset(x, y);
            const double wave = std::sin(x * 0.01) * std::cos(y * 0.013);
            px[0] = uint8_t(40 + 150 * x / width + int(state & 7));
            px[1] = uint8_t(30 + 120 * y / height + int(state >> 3 & 7));
            px[2] = uint8_t(128 + 90 * wave + int(state >> 6 & 7));
            px[3] = 255;
        }
    }
    return image;
}

TEST(PngParallelEncoder, DecodesToTheInputAtEveryBandLayout) {
    struct Case {
        const char* rule;
        uint32_t width, height;
        size_t band_rows;  // 0: the built-in band size
        unsigned threads;
    };
    const Case cases[] = {
        {"one pixel", 1, 1, 0, 4},
        {"a small picture is one band", 37, 23, 0, 3},
        {"every row its own band", 17, 9, 1, 3},
        {"the height a multiple of the band", 64, 48, 3, 4},
        {"a last band shorter than the others", 64, 50, 3, 4},
        {"a dictionary reaching back over many bands", 5, 3000, 1, 7},
        {"bands of rows longer than the dictionary", 9000, 6, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const RgbaImage picture = make_test_picture(c.width, c.height);
        const size_t row = size_t(c.width) * 4 + 1;
        const std::vector<uint8_t> png = encode(picture, c.threads, c.band_rows * row);

        std::string error;
        const std::optional<RgbaImage> decoded = decode_png(png, error);
        ASSERT_TRUE(decoded.has_value()) << error;
        EXPECT_EQ(decoded->pixels, picture.pixels);

        // One valid zlib stream holding exactly the rows libspng filters from the picture.
        const std::vector<uint8_t> rows = inflate_checked(image_data_stream(png), row * c.height);
        const std::vector<uint8_t> expected_rows =
            inflate_checked(image_data_stream(libspng_png(picture)), row * c.height);
        ASSERT_EQ(rows.size(), row * c.height) << "not a valid zlib stream";
        EXPECT_EQ(rows, expected_rows) << "rows filtered differently from libspng";

        // The same bytes on any number of threads.
        EXPECT_EQ(encode(picture, 1, c.band_rows * row), png);
    }
}

TEST(PngParallelEncoder, KeepsTheChunkLayout) {
    const RgbaImage picture = photo_like(700, 300);
    const std::vector<Chunk> chunks = chunks_of(encode(picture, 3, 40000));
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    // Image data in chunks of 8 KiB, as libspng writes them; only the last is shorter.
    for (size_t i = 1; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].type, "IDAT");
        if (i + 2 < chunks.size()) {
            EXPECT_EQ(chunks[i].data.size(), 8192u);
        }
    }
}

TEST(PngParallelEncoder, OneBandIsExactlyTheSingleStream) {
    // Noise deflates to more than the fraction that is tried again, so the one band is
    // deflated once, as libspng does with the same memory level: the whole file is the same.
    const RgbaImage picture = make_test_picture(300, 200, 7);
    EXPECT_EQ(encode(picture, 4, 0), libspng_png(picture, 9));
}

TEST(PngParallelEncoder, BandsCostNoSizeAgainstTheSingleStream) {
    struct Case {
        const char* rule;
        RgbaImage picture;
    };
    const Case cases[] = {
        {"photo-like, 12 bands", photo_like(1600, 1900)},
        {"mixed rows of noise, runs and gradients, 5 bands", make_test_picture(1200, 1000)},
    };
    for (const Case& c : cases) {
        const size_t banded = encode(c.picture, 4, 0).size();
        const size_t single = libspng_png(c.picture).size();
        EXPECT_LE(banded, single) << c.rule;
    }
}

TEST(PngParallelEncoder, RefusesPicturesWithoutPixels) {
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_FALSE(encode_png(RgbaImage{0, 5, {}}, png, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace pixveil
