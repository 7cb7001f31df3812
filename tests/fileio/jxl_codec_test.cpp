// Tests of the JPEG XL codec: lossless fixtures decode to the known gradient exactly, the
// codestream's orientation is applied once, animations give their first frame, and damaged or
// oversized files fail with a reason.
#include "fileio/jxl_codec.h"

#include "fileio/image_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace pixveil {
namespace {

using Bytes = std::vector<uint8_t>;

const std::filesystem::path kFixtures =
    std::filesystem::path(PIXVEIL_TEST_SOURCE_DIR) / "fixtures" / "formats";

Bytes read_fixture(const std::string& name) {
    std::ifstream in(kFixtures / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The expected RGBA of pixel (x, y) of a fixture.
using Expected = std::array<int, 4> (*)(uint32_t x, uint32_t y);

// The 16 x 8 gradient the fixtures were made from (see fixtures/make_format_fixtures.sh).
std::array<int, 4> gradient_rgb(uint32_t x, uint32_t y) {
    return {int(x * 16), int(y * 32), int(255 - (x + y) * 8), 255};
}
std::array<int, 4> gradient_rgba(uint32_t x, uint32_t y) {
    return {int(x * 16), int(y * 32), int(255 - (x + y) * 8), int(255 - x * 8 - y * 4)};
}
std::array<int, 4> gradient_grey(uint32_t x, uint32_t y) {
    const int v = int(x * 8 + y * 16);
    return {v, v, v, 255};
}
std::array<int, 4> first_frame(uint32_t, uint32_t) {
    return {200, 10, 10, 255};
}

// 3 x 2 blocks of 8 x 8 (the orientation fixtures), stored A B C / D E F.
std::array<int, 4> block_colour(int block) {
    static const std::array<int, 4> colours[6] = {{230, 30, 30, 255},  {30, 200, 30, 255},
                                                  {30, 30, 230, 255},  {230, 230, 30, 255},
                                                  {30, 220, 220, 255}, {200, 30, 200, 255}};
    return colours[block];
}
std::array<int, 4> blocks_as_stored(uint32_t x, uint32_t y) {
    return block_colour(int(y / 8) * 3 + int(x / 8));
}
// The same turned 90 degrees clockwise for display: D A / E B / F C.
std::array<int, 4> blocks_turned_clockwise(uint32_t x, uint32_t y) {
    static const int shown[3][2] = {{3, 0}, {4, 1}, {5, 2}};
    return block_colour(shown[y / 8][x / 8]);
}

int max_difference(const RgbaImage& img, Expected expected, uint32_t margin) {
    int worst = 0;
    for (uint32_t y = 0; y < img.height; ++y) {
        for (uint32_t x = 0; x < img.width; ++x) {
            // Lossy blocks are compared away from their edges.
            if (margin > 0 &&
                (x % 8 < margin || x % 8 >= 8 - margin || y % 8 < margin || y % 8 >= 8 - margin)) {
                continue;
            }
            const std::array<int, 4> want = expected(x, y);
            for (int c = 0; c < 4; ++c) {
                worst = std::max(worst, std::abs(int(img.pixels[img.offset(x, y) + c]) - want[c]));
            }
        }
    }
    return worst;
}

TEST(DecodeJxl, DecodesTheKnownPictureOfEveryFixture) {
    struct Case {
        const char* file;
        uint32_t width, height;
        Expected expected;
        int tolerance;  // 0 for lossless files
        uint32_t margin;
    };
    const Case cases[] = {
        {"gradient_rgb.jxl", 16, 8, gradient_rgb, 0, 0},
        {"gradient_rgba.jxl", 16, 8, gradient_rgba, 0, 0},
        // grey samples are copied into red, green and blue, alpha is opaque
        {"gradient_grey.jxl", 16, 8, gradient_grey, 0, 0},
        // 16-bit samples 100 away from v * 257 scale to v only when rounded to nearest
        {"gradient_rgb16.jxl", 16, 8, gradient_rgb, 0, 0},
        // lossy (distance 1) on tiny saturated blocks strays by up to about 35, compared
        // inside the blocks; the block colours differ by 170 or more in some channel, so
        // this still tells every block and the channel order apart
        {"blocks_lossy.jxl", 24, 16, blocks_as_stored, 40, 2},
        // an animation gives its first frame
        {"two_frames.jxl", 8, 4, first_frame, 0, 0},
        // a recompressed JPEG with orientation 6: turned once, by the decoder
        {"blocks_orientation6.jxl", 16, 24, blocks_turned_clockwise, 8, 2},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<RgbaImage> img = decode_jxl(read_fixture(c.file), error);
        ASSERT_TRUE(img) << c.file << ": " << error;
        ASSERT_EQ(img->width, c.width) << c.file;
        ASSERT_EQ(img->height, c.height) << c.file;
        ASSERT_EQ(img->pixels.size(), size_t(c.width) * c.height * 4) << c.file;
        EXPECT_LE(max_difference(*img, c.expected, c.margin), c.tolerance) << c.file;
    }
}

TEST(DecodeJxl, DamagedInputFailsWithAReason) {
    std::mt19937 random(11);
    Bytes noise(500);
    for (uint8_t& b : noise)
        b = uint8_t(random());
    const Bytes jxl = read_fixture("gradient_rgba.jxl");
    Bytes flipped = jxl;  // damage inside the entropy-coded data
    for (size_t i = flipped.size() / 2; i < flipped.size(); ++i)
        flipped[i] ^= 0x5A;
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"noise", noise},
        {"signature only", {0xFF, 0x0A}},
        {"container signature only", {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}},
        {"PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
        {"damaged data", flipped},
    };
    for (const auto& [what, bytes] : cases) {
        std::string error;
        EXPECT_FALSE(decode_jxl(bytes, error)) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
}

TEST(DecodeJxl, EveryTruncationFailsWithAReason) {
    for (const char* name : {"gradient_rgba.jxl", "blocks_orientation6.jxl"}) {
        const Bytes file = read_fixture(name);
        for (size_t n = 0; n < file.size(); ++n) {
            const Bytes cut(file.begin(), file.begin() + n);
            std::string error;
            EXPECT_FALSE(decode_jxl(cut, error)) << name << " cut at " << n;
            EXPECT_FALSE(error.empty()) << name << " cut at " << n;
        }
    }
    // An animation cut after its first frame still gives that frame, whole; cut before, it
    // fails like a still picture.
    const Bytes frames = read_fixture("two_frames.jxl");
    for (size_t n = 0; n < frames.size(); ++n) {
        const Bytes cut(frames.begin(), frames.begin() + n);
        std::string error;
        const std::optional<RgbaImage> img = decode_jxl(cut, error);
        if (img) {
            EXPECT_EQ(max_difference(*img, first_frame, 0), 0) << "cut at " << n;
        } else {
            EXPECT_FALSE(error.empty()) << "cut at " << n;
        }
    }
}

// Writes the fields of a JPEG XL codestream header, least significant bit first.
class BitWriter {
  public:
    void put(uint64_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= uint8_t(1 << (used_ % 8));
            ++used_;
        }
    }
    Bytes bytes() const { return bytes_; }

  private:
    Bytes bytes_;
    size_t used_ = 0;
};

// A bare codestream that declares a width x height picture with default metadata and then
// ends: enough for the decoder to report the size, nothing to decode.
Bytes codestream_declaring(uint32_t width, uint32_t height) {
    BitWriter w;
    w.put(0x0AFF, 16);  // signature
    w.put(0, 1);        // not a small (multiple of 8, up to 256) size
    w.put(3, 2);        // height: 1 + 30 bits
    w.put(height - 1, 30);
    w.put(0, 3);  // no fixed aspect ratio: the width follows
    w.put(3, 2);  // width: 1 + 30 bits
    w.put(width - 1, 30);
    w.put(1, 1);  // all metadata default
    Bytes b = w.bytes();
    b.resize(b.size() + 64, 0);  // some frame-header bytes, never reached
    return b;
}

TEST(DecodeJxl, RefusesAPictureOverTheLimitFromItsHeader) {
    struct Case {
        uint32_t width, height;
    };
    // 16384 x 8193 x 4 is just over 512 MiB; the others are far over.
    const Case cases[] = {{16384, 8193}, {30000, 30000}, {1u << 30, 1u << 30}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(decode_jxl(codestream_declaring(c.width, c.height), error))
            << c.width << " x " << c.height;
        EXPECT_NE(error.find("too large"), std::string::npos) << error;
    }
    // The same header with a size inside the limit is read past the size check: it then fails
    // for the missing frame, not for its size.
    std::string error;
    EXPECT_FALSE(decode_jxl(codestream_declaring(100, 100), error));
    EXPECT_EQ(error.find("too large"), std::string::npos) << error;
}

TEST(JxlByExtension, TheExtensionChoosesTheDecoder) {
    const Bytes jxl = read_fixture("gradient_rgb.jxl");
    std::string error;
    for (const char* extension : {"jxl", "JXL", "Jxl"}) {
        EXPECT_TRUE(decode_image(jxl, extension, error)) << extension << ": " << error;
    }
    // JPEG XL bytes under another name go to that name's decoder, which refuses them.
    for (const char* extension : {"jpg", "avif", "png"}) {
        EXPECT_FALSE(decode_image(jxl, extension, error)) << extension;
        EXPECT_FALSE(error.empty()) << extension;
    }
    // JPEG XL is read only.
    Bytes out;
    EXPECT_FALSE(encode_image(RgbaImage{2, 2, Bytes(16, 9)}, "jxl", out, error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

}  // namespace
}  // namespace pixveil
