// Saving composes the picture band by band straight into the encoder: every format writes
// exactly the bytes it writes from the whole composed and settled picture.
#include "fileio/composed_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editing/layers.h"
#include "editing/usable_cores.h"
#include "editing_fixtures.h"
#include "fileio/jpeg_codec.h"
#include "fileio/png_codec.h"
#include "fileio/save_encoding.h"
#include "fileio/saved_pixels.h"

namespace pixveil {
namespace {

// A layer of mixed alpha over parts of a picture, tiles left missing between them.
EditLayer layer_with_strokes(uint32_t w, uint32_t h) {
    RgbaImage plain = test::random_picture(w, h, 3, test::Alpha::Mixed);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Keep two areas: one across the first tile edge, one at the bottom-right corner.
            const bool kept = (x > 50 && x < 80 && y > 10 && y < 70) || (x + 9 > w && y + 5 > h);
            if (!kept) std::memset(&plain.pixels[plain.offset(x, y)], 0, 4);
        }
    }
    return EditLayer::from_image(plain);
}

TEST(ComposedBands, EveryFormatWritesTheBytesOfTheWholePicture) {
    // Heights around the JPEG band of 16 rows and the 64-row tiles, widths not multiples of 64.
    for (const auto& [w, h] :
         {std::pair{131u, 67u}, std::pair{70u, 16u}, std::pair{65u, 17u}, std::pair{1u, 1u}}) {
        const RgbaImage source = test::random_picture(w, h, w + h, test::Alpha::Mixed);
        const EditLayer layer = layer_with_strokes(w, h);
        const RgbaImage plain_layer = layer.to_image();
        for (const std::string extension : {"jpg", "JPEG", "png", "webp", "ppm", "bmp", "qoi"}) {
            const AlphaChannel alpha = encoder_alpha_channel(extension);
            // The full-buffer way: compose two plain pictures, settle, encode.
            std::string error;
            const std::optional<std::vector<uint8_t>> expected =
                encode_for_saving(pixels_for_encoder(compose_layers(source, &plain_layer), alpha),
                                  extension, {}, MetadataChoice::Essential, error);
            ASSERT_TRUE(expected) << extension << ": " << error;
            ComposedBands bands(source, layer, alpha);
            const std::optional<std::vector<uint8_t>> streamed =
                encode_for_saving(bands, extension, {}, MetadataChoice::Essential, error);
            ASSERT_TRUE(streamed) << extension << ": " << error;
            EXPECT_EQ(*streamed, *expected) << extension << " " << w << "x" << h;
        }
    }
}

// A band settles what no file may show: colour under alpha 0 where alpha is kept, the picture
// over white where it is dropped, whatever rows the band covers.
TEST(ComposedBands, BandsAreSettledForTheEncoder) {
    const RgbaImage source = test::random_picture(40, 30, 9, test::Alpha::Mixed);
    const EditLayer layer = layer_with_strokes(40, 30);
    const RgbaImage plain_layer = layer.to_image();
    for (const AlphaChannel alpha : {AlphaChannel::Kept, AlphaChannel::Dropped}) {
        const RgbaImage whole = pixels_for_encoder(compose_layers(source, &plain_layer), alpha);
        const ComposedBands bands(source, layer, alpha);
        std::vector<uint8_t> scratch;
        for (uint32_t y0 = 0; y0 < 30; y0 += 7) {
            const uint32_t y1 = std::min(30u, y0 + 7);
            const uint8_t* rows = bands.rows_into(y0, y1, scratch);
            EXPECT_EQ(std::vector<uint8_t>(rows, rows + size_t(y1 - y0) * 40 * 4),
                      std::vector<uint8_t>(whole.pixels.begin() + whole.offset(0, y0),
                                           whole.pixels.begin() + whole.offset(0, y1)))
                << "rows " << y0;
        }
        EXPECT_EQ(bands.whole(), whole);
    }
}

// A PNG encoder's bands each compose their own rows, and the rows before them that prime their
// dictionary, on threads of their own: the file is the one written from the whole composed and
// settled picture at every band layout, whether a band starts at a tile edge or inside a tile,
// with few or many rows of dictionary, with the layer empty or written.
TEST(ComposedBands, PngBandsComposeTheirOwnRowsIntoTheBytesOfTheWholePicture) {
    struct Case {
        const char* rule;
        uint32_t width, height;
        size_t band_rows;  // rows per band deflated on its own; 0: the built-in band size
        unsigned threads;
    };
    const Case cases[] = {
        {"one pixel", 1, 1, 0, 2},
        {"one column: the dictionary spans thousands of rows", 1, 9000, 700, 4},
        {"bands of one row", 33, 40, 1, 3},
        {"bands start inside tiles and at tile edges", 131, 200, 64, 4},
        {"bands of tiles and a bit", 97, 150, 65, 5},
        {"bands shorter than their dictionary", 129, 300, 7, 4},
        {"the built-in band size", 301, 3500, 0, 6},
    };
    for (const Case& c : cases) {
        const RgbaImage source =
            test::random_picture(c.width, c.height, c.width * 7 + c.height, test::Alpha::Mixed);
        const size_t band_bytes = c.band_rows * (size_t(c.width) * 4 + 1);
        const PngEncodeOptions options{c.threads, band_bytes};
        const EditLayer written = layer_with_strokes(c.width, c.height);
        const EditLayer empty(c.width, c.height);
        for (const EditLayer* layer : {&written, &empty}) {
            const RgbaImage plain_layer = layer->to_image();
            std::vector<uint8_t> expected, banded;
            std::string error;
            ASSERT_TRUE(encode_png(
                pixels_for_encoder(compose_layers(source, &plain_layer), AlphaChannel::Kept),
                expected, error, options))
                << error;
            const ComposedBands bands(source, *layer, AlphaChannel::Kept);
            const PngRowSource rows = [&bands](uint32_t y0, uint32_t y1,
                                               std::vector<uint8_t>& scratch) {
                return bands.rows_into(y0, y1, scratch);
            };
            ASSERT_TRUE(encode_png_rows(c.width, c.height, rows, banded, error, options)) << error;
            EXPECT_EQ(banded, expected)
                << c.rule << (layer == &empty ? ", empty layer" : ", written layer");
        }
    }
}

// A JPEG encoder's bands each compose their own rows on threads of their own: the file is the
// one written from the whole composed and settled picture, whatever the number of threads,
// with bands that start inside the layer's tiles.
TEST(ComposedBands, JpegBandsComposeTheirOwnRowsIntoTheBytesOfTheWholePicture) {
    const uint32_t width = 1300, height = 2 * jpeg_bands(1300, 65500).rows + 23;
    ASSERT_GT(jpeg_bands(width, height).count, 1u);
    ASSERT_NE(jpeg_bands(width, height).rows % 64, 0u) << "a band edge inside a tile";
    const RgbaImage source = test::random_picture(width, height, 11, test::Alpha::Mixed);
    const EditLayer written = layer_with_strokes(width, height);
    const EditLayer empty(width, height);
    for (const EditLayer* layer : {&written, &empty}) {
        const RgbaImage plain_layer = layer->to_image();
        std::string error;
        const std::optional<std::vector<uint8_t>> expected = encode_for_saving(
            pixels_for_encoder(compose_layers(source, &plain_layer), AlphaChannel::Dropped), "jpg",
            {}, MetadataChoice::Essential, error);
        ASSERT_TRUE(expected) << error;
        for (const unsigned cores : {1u, 4u}) {
            const CoreShare share(cores);
            ComposedBands bands(source, *layer, AlphaChannel::Dropped);
            const std::optional<std::vector<uint8_t>> streamed =
                encode_for_saving(bands, "jpg", {}, MetadataChoice::Essential, error);
            ASSERT_TRUE(streamed) << error;
            EXPECT_TRUE(*streamed == *expected)
                << cores << " cores, " << (layer == &empty ? "empty layer" : "written layer");
        }
    }
}

// Saving as PNG with the chunks carried from the opened file: the same file as from the whole
// picture, the chunks in their place.
TEST(ComposedBands, PngWithCarriedChunksWritesTheBytesOfTheWholePicture) {
    const RgbaImage source = test::random_picture(150, 130, 5, test::Alpha::Mixed);
    const EditLayer layer = layer_with_strokes(150, 130);
    const RgbaImage plain_layer = layer.to_image();
    std::vector<uint8_t> text = {0,   0,   0,   9,   't', 'E', 'X', 't', 'C', 'o', 'm',
                                 'm', 'e', 'n', 't', 0,   'x', 0,   0,   0,   0};
    PictureMetadata carried;
    carried.png_chunks = {text};
    std::string error;
    const std::optional<std::vector<uint8_t>> expected = encode_for_saving(
        pixels_for_encoder(compose_layers(source, &plain_layer), AlphaChannel::Kept), "png",
        carried, MetadataChoice::Kept, error);
    ASSERT_TRUE(expected) << error;
    ComposedBands bands(source, layer, AlphaChannel::Kept);
    const std::optional<std::vector<uint8_t>> streamed =
        encode_for_saving(bands, "PNG", carried, MetadataChoice::Kept, error);
    ASSERT_TRUE(streamed) << error;
    EXPECT_EQ(*streamed, *expected);
    const std::string file(streamed->begin(), streamed->end());
    EXPECT_NE(file.find("tEXtComment"), std::string::npos);
    EXPECT_LT(file.find("tEXtComment"), file.find("IDAT"));
}

}  // namespace
}  // namespace pixveil
