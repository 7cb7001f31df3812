// The PNG decoder against the PNG suite: every valid file must match an independent decode by
// libpng (expanded to RGBA, 16-bit samples rounded to 8 bits), and every deliberately broken
// file ("x" prefix) must fail with a message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fileio/codec_test_pictures.h"
#include "fileio/image_codec.h"

namespace pixveil {
namespace {

const std::filesystem::path kSuite = std::filesystem::path(PIXVEIL_FIXTURES_DIR) / "pngsuite";

struct ReferenceDecode {
    uint32_t width = 0, height = 0;
    int bit_depth = 0;          // 8 or 16 after the transformations
    std::vector<uint8_t> rows;  // RGBA, 4 or 8 bytes per pixel (16-bit big-endian)
    std::vector<png_bytep> row_pointers;
};

void reference_error(png_structp png, png_const_charp) {
    std::longjmp(png_jmpbuf(png), 1);
}
void reference_warning(png_structp, png_const_charp) {}

// libpng with its full interface: palettes, low bit depths and tRNS expanded, grey copied to
// RGB, opaque alpha added where there is none, interlacing undone, no gamma or sBIT applied.
// The result lives behind a pointer fixed before setjmp, so the jump leaves nothing undefined.
bool reference_decode(const std::vector<uint8_t>& bytes, ReferenceDecode* out) {
    struct Source {
        const std::vector<uint8_t>* bytes;
        size_t position;
    } source{&bytes, 0};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, reference_error, reference_warning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t length) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        if (s->position + length > s->bytes->size()) png_error(p, "read past the end");
        std::memcpy(data, s->bytes->data() + s->position, length);
        s->position += length;
    });
    png_read_info(png, info);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    const png_byte colour_type = png_get_color_type(png, info);
    if (!(colour_type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->bit_depth = png_get_bit_depth(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    out->rows.resize(row_bytes * out->height);
    out->row_pointers.resize(out->height);
    for (uint32_t y = 0; y < out->height; ++y)
        out->row_pointers[y] = out->rows.data() + y * row_bytes;
    png_read_image(png, out->row_pointers.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

RgbaImage reference_rgba8(const ReferenceDecode& ref) {
    RgbaImage image{ref.width, ref.height,
                    std::vector<uint8_t>(size_t(ref.width) * ref.height * 4)};
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        if (ref.bit_depth == 16) {
            const unsigned v = unsigned(ref.rows[i * 2]) << 8 | ref.rows[i * 2 + 1];
            image.pixels[i] = uint8_t(std::lround(v / 257.0));
        } else {
            image.pixels[i] = ref.rows[i];
        }
    }
    return image;
}

std::vector<std::filesystem::path> suite_files(bool broken) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(kSuite)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png") continue;
        if ((name[0] == 'x') == broken) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CodecPngSuite, EveryValidFileMatchesAnIndependentDecode) {
    const auto files = suite_files(false);
    ASSERT_FALSE(files.empty()) << "PNG suite not found under " << kSuite;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<uint8_t> bytes = testing::read_whole_file(path.string());
        auto reference = std::make_unique<ReferenceDecode>();
        ASSERT_TRUE(reference_decode(bytes, reference.get()));
        std::string error;
        const std::optional<RgbaImage> decoded = decode_image(bytes, "png", error);
        ASSERT_TRUE(decoded.has_value()) << error;
        const RgbaImage expected = reference_rgba8(*reference);
        ASSERT_EQ(decoded->width, expected.width);
        ASSERT_EQ(decoded->height, expected.height);
        if (decoded->pixels != expected.pixels) {
            size_t i = 0;
            while (decoded->pixels[i] == expected.pixels[i])
                ++i;
            ADD_FAILURE() << "first difference at pixel " << i / 4 << ", channel " << i % 4 << ": "
                          << int(decoded->pixels[i]) << " instead of " << int(expected.pixels[i]);
        }
    }
}

// The rules themselves, on files whose content is known: grey is copied into RGB with
// alpha 255, and palette transparency (tRNS) becomes alpha.
TEST(CodecPngSuite, GreyAndPaletteTransparencyRules) {
    for (const char* name : {"basn0g01.png", "basn0g08.png", "basn0g16.png", "basi0g04.png"}) {
        std::string error;
        const auto image =
            decode_image(testing::read_whole_file((kSuite / name).string()), "png", error);
        ASSERT_TRUE(image.has_value()) << name << ": " << error;
        for (size_t i = 0; i < image->pixels.size(); i += 4) {
            ASSERT_EQ(image->pixels[i], image->pixels[i + 1]) << name;
            ASSERT_EQ(image->pixels[i], image->pixels[i + 2]) << name;
            ASSERT_EQ(image->pixels[i + 3], 255) << name;
        }
    }
    // tbbn3p08: a palette picture whose tRNS makes its background fully transparent.
    std::string error;
    const auto image =
        decode_image(testing::read_whole_file((kSuite / "tbbn3p08.png").string()), "png", error);
    ASSERT_TRUE(image.has_value()) << error;
    size_t transparent = 0, opaque = 0;
    for (size_t i = 3; i < image->pixels.size(); i += 4) {
        transparent += image->pixels[i] == 0;
        opaque += image->pixels[i] == 255;
    }
    EXPECT_GT(transparent, 0u);
    EXPECT_GT(opaque, 0u);
}

TEST(CodecPngSuite, EveryBrokenFileFailsWithAMessage) {
    const auto files = suite_files(true);
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        std::string error;
        EXPECT_FALSE(
            decode_image(testing::read_whole_file(path.string()), "png", error).has_value())
            << path.filename();
        EXPECT_THAT(error, ::testing::StartsWith("cannot decode the PNG file: "))
            << path.filename();
        EXPECT_GT(error.size(), std::string("cannot decode the PNG file: ").size());
    }
}

}  // namespace
}  // namespace pixveil
