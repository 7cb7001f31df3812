// Saving composes the picture band by band straight into the encoder: every format writes
// exactly the bytes it writes from the whole composed and settled picture.
#include "fileio/composed_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editing/layers.h"
#include "editing_fixtures.h"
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
                                  extension, {}, error);
            ASSERT_TRUE(expected) << extension << ": " << error;
            ComposedBands bands(source, layer, alpha);
            const std::optional<std::vector<uint8_t>> streamed =
                encode_for_saving(bands, extension, {}, error);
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
        ComposedBands bands(source, layer, alpha);
        bands.reserve_rows(7);
        for (uint32_t y0 = 0; y0 < 30; y0 += 7) {
            const uint32_t y1 = std::min(30u, y0 + 7);
            const uint8_t* rows = bands.rows(y0, y1);
            EXPECT_EQ(std::vector<uint8_t>(rows, rows + size_t(y1 - y0) * 40 * 4),
                      std::vector<uint8_t>(whole.pixels.begin() + whole.offset(0, y0),
                                           whole.pixels.begin() + whole.offset(0, y1)))
                << "rows " << y0;
        }
        EXPECT_EQ(bands.whole(), whole);
    }
}

}  // namespace
}  // namespace pixveil
