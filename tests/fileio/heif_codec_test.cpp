// Tests of the HEIF-family codec: HEIC and AVIF fixtures decode to the known gradient (with the
// container's rotation and mirroring applied), damaged and oversized files fail with a reason,
// and AVIF written here reads back.
#include "fileio/heif_codec.h"

#include "fileio/heif_item_sizes.h"
#include "fileio/image_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace pixveil {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Bytes = std::vector<uint8_t>;

const std::filesystem::path kFixtures =
    std::filesystem::path(PIXVEIL_TEST_SOURCE_DIR) / "fixtures" / "formats";

Bytes read_fixture(const std::string& name) {
    std::ifstream in(kFixtures / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The 16 x 8 gradient every fixture was made from (see fixtures/make_format_fixtures.sh).
constexpr uint32_t kW = 16, kH = 8;
std::array<int, 4> gradient(uint32_t x, uint32_t y) {
    return {int(x * 16), int(y * 32), int(255 - (x + y) * 8), int(255 - x * 8 - y * 4)};
}

// Where the shown pixel (x, y) comes from in the stored gradient.
using SourceOf = std::function<std::pair<uint32_t, uint32_t>(uint32_t, uint32_t)>;

// Largest difference of any channel from the expected picture; alpha is 255 unless `alpha`.
int max_difference(const RgbaImage& img, const SourceOf& source_of, bool alpha) {
    int worst = 0;
    for (uint32_t y = 0; y < img.height; ++y) {
        for (uint32_t x = 0; x < img.width; ++x) {
            const auto [sx, sy] = source_of(x, y);
            std::array<int, 4> want = gradient(sx, sy);
            if (!alpha) want[3] = 255;
            for (int c = 0; c < 4; ++c) {
                worst = std::max(worst, std::abs(int(img.pixels[img.offset(x, y) + c]) - want[c]));
            }
        }
    }
    return worst;
}

const SourceOf kAsStored = [](uint32_t x, uint32_t y) { return std::pair{x, y}; };

TEST(DecodeHeif, DecodesTheKnownPictureOfEveryFixture) {
    struct Case {
        const char* file;
        uint32_t width, height;
        SourceOf source_of;
        bool alpha;
        int tolerance;  // 0 for lossless files
    };
    const Case cases[] = {
        // AV1 lossless, identity matrix: exact
        {"gradient_rgb.avif", kW, kH, kAsStored, false, 0},
        {"gradient_rgba.avif", kW, kH, kAsStored, true, 0},
        // irot 1 turns the stored picture 90 degrees anticlockwise for display
        {"gradient_irot1.avif", kH, kW,
         [](uint32_t x, uint32_t y) {
             return std::pair{kW - 1 - y, x};
         },
         false, 0},
        // imir 0 exchanges top and bottom
        {"gradient_imir0.avif", kW, kH,
         [](uint32_t x, uint32_t y) {
             return std::pair{x, kH - 1 - y};
         },
         false, 0},
        // 10-bit samples come back as 8 bits (the 8 to 10 bit step of the encoder rounds)
        {"gradient_rgb10.avif", kW, kH, kAsStored, false, 1},
        // HEVC lossless with 4:4:4 and the identity matrix; libheif's RGB conversion on the
        // way in may round a sample by one
        {"gradient_rgb.heic", kW, kH, kAsStored, false, 1},
        // HEVC lossy with a separately coded alpha picture
        {"gradient_rgba.heic", kW, kH, kAsStored, true, 12},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<RgbaImage> img = decode_heif(read_fixture(c.file), error);
        ASSERT_TRUE(img) << c.file << ": " << error;
        ASSERT_EQ(img->width, c.width) << c.file;
        ASSERT_EQ(img->height, c.height) << c.file;
        ASSERT_EQ(img->pixels.size(), size_t(c.width) * c.height * 4) << c.file;
        EXPECT_LE(max_difference(*img, c.source_of, c.alpha), c.tolerance) << c.file;
    }
}

TEST(DecodeHeif, DamagedInputFailsWithAReason) {
    std::mt19937 random(7);
    Bytes noise(2000);
    for (uint8_t& b : noise)
        b = uint8_t(random());
    const Bytes avif = read_fixture("gradient_rgb.avif");
    ASSERT_GE(avif.size(), 32u) << "the AVIF fixture is missing or cut short";
    Bytes wrong_brand = avif;  // the ftyp box of a file that is no HEIF at all
    std::memcpy(&wrong_brand[8], "qt  ", 4);
    std::memcpy(&wrong_brand[16], "qt  ", 4);
    std::memcpy(&wrong_brand[20], "qt  ", 4);
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"noise", noise},
        {"PNG signature", png},
        {"ftyp only", Bytes(avif.begin(), avif.begin() + 32)},
        {"mdat cut in half", Bytes(avif.begin(), avif.begin() + avif.size() / 2)},
    };
    for (const auto& [what, bytes] : cases) {
        std::string error;
        EXPECT_FALSE(decode_heif(bytes, error)) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
}

TEST(DecodeHeif, EveryTruncationFailsOrGivesTheWholePicture) {
    // Cut anywhere, a file either fails with a reason or (when only trailing bytes that the
    // decoder does not need are gone) decodes to the right size; it never crashes or reads
    // outside the bytes, which the sanitizer build checks.
    for (const char* name : {"gradient_rgba.avif", "gradient_rgb.heic"}) {
        const Bytes file = read_fixture(name);
        for (size_t n = 0; n < file.size(); n += 3) {
            const Bytes cut(file.begin(), file.begin() + n);
            std::string error;
            const std::optional<RgbaImage> img = decode_heif(cut, error);
            if (img) {
                EXPECT_EQ(img->width, kW) << name << " cut at " << n;
                EXPECT_EQ(img->pixels.size(), size_t(kW) * kH * 4) << name << " cut at " << n;
            } else {
                EXPECT_FALSE(error.empty()) << name << " cut at " << n;
            }
        }
    }
}

// Rewrites the width and height of every "ispe" box (the stored picture size).
Bytes with_declared_size(Bytes file, uint32_t width, uint32_t height) {
    int patched = 0;
    for (size_t i = 4; i + 16 <= file.size(); ++i) {
        if (std::memcmp(&file[i], "ispe", 4) != 0) continue;
        for (int k = 0; k < 4; ++k) {
            file[i + 8 + k] = uint8_t(width >> (24 - 8 * k));
            file[i + 12 + k] = uint8_t(height >> (24 - 8 * k));
        }
        ++patched;
    }
    EXPECT_GT(patched, 0);
    return file;
}

TEST(DecodeHeif, RefusesAPictureOverTheLimitBeforeDecodingIt) {
    const Bytes avif = read_fixture("gradient_rgb.avif");
    struct Case {
        uint32_t width, height;
    };
    // 16384 x 8193 x 4 is just over 512 MiB; the others are far over.
    const Case cases[] = {{16384, 8193}, {30000, 30000}, {1, 0x7FFFFFFF}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(decode_heif(with_declared_size(avif, c.width, c.height), error))
            << c.width << " x " << c.height;
        EXPECT_FALSE(error.empty());
    }
    // Just over the limit the reason is the size itself, not a decoder failure.
    std::string error;
    EXPECT_FALSE(decode_heif(with_declared_size(avif, 16384, 8193), error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    // An item given two sizes is checked by the larger, whichever comes first.
    EXPECT_FALSE(decode_heif(read_fixture("second_size_first_bomb.avif"), error));
    EXPECT_THAT(error, HasSubstr("the picture size of item 1 ('av01'): the picture is too "
                                 "large: 30000 x 30000"));
}

// The file with its first 'idat' box's overlay canvas (16-bit fields) set to width x height.
Bytes with_overlay_canvas(Bytes file, uint16_t width, uint16_t height) {
    for (size_t i = 4; i + 16 <= file.size(); ++i) {
        if (std::memcmp(&file[i], "idat", 4) != 0) continue;
        // version, flags and four 16-bit fill values come before the canvas size
        const size_t at = i + 4 + 2 + 8;
        file[at] = uint8_t(width >> 8), file[at + 1] = uint8_t(width);
        file[at + 2] = uint8_t(height >> 8), file[at + 3] = uint8_t(height);
        return file;
    }
    ADD_FAILURE() << "no idat box";
    return file;
}

// A grid or an overlay is allocated at the canvas size its data states, whatever its 'ispe'
// says: a 16 x 8 overlay on a 28524 x 28530 canvas took libheif 5.5 GB before the decoded
// size was checked. The canvas is refused first, named with its size.
TEST(DecodeHeif, RefusesADerivedPictureByTheCanvasItStates) {
    const Bytes overlay = read_fixture("overlay_on_canvas.avif");
    const struct {
        const char* what;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"overlay bomb", read_fixture("overlay_canvas_bomb.avif"),
         "the overlay canvas of item 2 ('iovl'): the picture is too large: 28524 x 28530"},
        {"grid bomb", read_fixture("grid_canvas_bomb.avif"),
         "the grid canvas of item 2 ('grid'): the picture is too large: 28524 x 28530"},
        // 32-bit canvas fields, the grid's data in 'mdat' rather than 'idat'
        {"wide grid bomb", read_fixture("grid_canvas_bomb_wide_in_mdat.avif"),
         "the grid canvas of item 2 ('grid'): the picture is too large: 100000 x 3000"},
        // 16384 x 8193 x 4 is just over 512 MiB
        {"overlay just over the limit", with_overlay_canvas(overlay, 16384, 8193),
         "the overlay canvas of item 2 ('iovl'): the picture is too large: 16384 x 8193"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(decode_heif(c.file, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// A picture coded larger than its 'ispe' states (an AV1 sequence header of 16384 x 16384 under
// an 'ispe' of 16 x 8) is refused by libheif's side limit before the decoder allocates the
// frame, and its message ends the line without a written-out line end.
TEST(DecodeHeif, RefusesAPictureCodedLargerThanItsDeclaredSize) {
    std::string error;
    EXPECT_FALSE(decode_heif(read_fixture("coded_size_bomb.avif"), error));
    EXPECT_THAT(error, HasSubstr("Coded image size 16384x16384"));
    EXPECT_THAT(error, Not(HasSubstr("\\x0a")));
}

// An overlay within the limit opens at its canvas size: the gradient at (8, 4), the rest the
// canvas's fill colour, opaque blue. The tile it is made of keeps its own size too.
TEST(DecodeHeif, AnOverlayWithinTheLimitOpensOnItsCanvas) {
    std::string error;
    const std::optional<RgbaImage> img = decode_heif(read_fixture("overlay_on_canvas.avif"), error);
    ASSERT_TRUE(img) << error;
    ASSERT_EQ(img->width, 40u);
    ASSERT_EQ(img->height, 20u);
    int worst = 0;
    for (uint32_t y = 0; y < img->height; ++y) {
        for (uint32_t x = 0; x < img->width; ++x) {
            const bool inside = x >= 8 && x < 8 + kW && y >= 4 && y < 4 + kH;
            std::array<int, 4> want =
                inside ? gradient(x - 8, y - 4) : std::array<int, 4>{0, 0, 255, 255};
            want[3] = 255;
            for (int c = 0; c < 4; ++c)
                worst =
                    std::max(worst, std::abs(int(img->pixels[img->offset(x, y) + c]) - want[c]));
        }
    }
    EXPECT_LE(worst, 1);
}

// HEVC codes whole blocks and crops the rest: the one 98 x 64 tile of this 97 x 41 grid is
// coded 104 x 64, beyond its stated size, and still opens.
TEST(DecodeHeif, APictureCodedInWholeBlocksOpens) {
    std::string error;
    const std::optional<RgbaImage> img = decode_heif(read_fixture("tile_coded_larger.heic"), error);
    ASSERT_TRUE(img) << error;
    EXPECT_EQ(img->width, 97u);
    EXPECT_EQ(img->height, 41u);
}

// libheif's own per-side limit is set just above the longest side the boxes declare, rounded
// up to whole blocks of 64, so it refuses whatever larger picture they did not show; boxes that
// cannot be read leave the side of the largest square within the size limit.
TEST(DecodeHeif, LibheifsSideLimitFollowsTheDeclaredSizes) {
    const Bytes avif = read_fixture("gradient_rgb.avif");
    const struct {
        const char* what;
        Bytes file;
        uint32_t side_limit;
    } cases[] = {
        {"a single picture", avif, 65},
        {"an overlay on a 40 x 20 canvas", read_fixture("overlay_on_canvas.avif"), 65},
        {"a grid of 97 x 41 of a 98 x 64 tile", read_fixture("tile_coded_larger.heic"), 129},
        {"no meta box", Bytes(avif.begin(), avif.begin() + 32), 11585},
        {"the meta box cut short", Bytes(avif.begin(), avif.begin() + 100), 11585},
    };
    for (const auto& c : cases) {
        std::string error;
        const HeifSizeCheck check = check_heif_item_sizes(c.file, error);
        EXPECT_TRUE(check.accepted) << c.what << ": " << error;
        EXPECT_EQ(check.side_limit, c.side_limit) << c.what;
    }
}

TEST(EncodeAvif, WrittenFilesReadBack) {
    // A picture with flat areas, as the mosaic leaves them, plus a transparent corner.
    RgbaImage img{48, 32, Bytes(48 * 32 * 4)};
    for (uint32_t y = 0; y < img.height; ++y) {
        for (uint32_t x = 0; x < img.width; ++x) {
            uint8_t* p = &img.pixels[img.offset(x, y)];
            p[0] = uint8_t((x / 16) * 100);
            p[1] = uint8_t((y / 16) * 200);
            p[2] = 128;
            p[3] = x < 16 && y < 16 ? 0 : 255;
        }
    }
    RgbaImage opaque = img;
    for (size_t i = 3; i < opaque.pixels.size(); i += 4)
        opaque.pixels[i] = 255;

    for (const RgbaImage* source : {&img, &opaque}) {
        Bytes file;
        std::string error;
        ASSERT_TRUE(encode_avif(*source, {}, file, error)) << error;
        ASSERT_GE(file.size(), 12u);
        EXPECT_EQ(std::string(file.begin() + 4, file.begin() + 12), "ftypavif");
        const std::optional<RgbaImage> back = decode_heif(file, error);
        ASSERT_TRUE(back) << error;
        ASSERT_EQ(back->width, source->width);
        ASSERT_EQ(back->height, source->height);
        // Away from the block edges the colours are kept closely; alpha is exact enough that
        // transparent stays transparent.
        for (uint32_t y = 4; y < img.height; y += 8) {
            for (uint32_t x = 4; x < img.width; x += 8) {
                for (int c = 0; c < 4; ++c) {
                    const int want = source->pixels[source->offset(x, y) + c];
                    const int got = back->pixels[back->offset(x, y) + c];
                    EXPECT_NEAR(got, want, 8) << x << "," << y << " channel " << c;
                }
            }
        }
    }
}

TEST(HeifByExtension, TheExtensionChoosesTheDecoderAndTheWriter) {
    const Bytes avif = read_fixture("gradient_rgb.avif");
    const Bytes heic = read_fixture("gradient_rgb.heic");
    const Bytes jxl = read_fixture("gradient_rgb.jxl");
    struct Case {
        const char* what;
        const Bytes& bytes;
        const char* extension;
        bool opens;
    };
    const Case cases[] = {
        {"AVIF", avif, "avif", true},
        {"upper-case AVIF", avif, "AVIF", true},
        {"HEIC", heic, "heic", true},
        {"HEIC as .heif", heic, "HeIf", true},
        // the HEIF-family decoder reads either coding inside its container
        {"AVIF named .heic", avif, "heic", true},
        {"JPEG XL named .avif", jxl, "avif", false},
        {"AVIF named .png", avif, "png", false},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<RgbaImage> img = decode_image(c.bytes, c.extension, error);
        EXPECT_EQ(img.has_value(), c.opens) << c.what << ": " << error;
        if (!c.opens) {
            EXPECT_FALSE(error.empty()) << c.what;
        }
    }

    // AVIF is written; HEIC and HEIF are read only.
    const RgbaImage picture{8, 8, Bytes(8 * 8 * 4, 200)};
    Bytes out;
    std::string error;
    EXPECT_TRUE(encode_image(picture, "avif", out, error)) << error;
    EXPECT_TRUE(decode_image(out, "avif", error)) << error;
    for (const char* extension : {"heic", "heif"}) {
        EXPECT_FALSE(encode_image(picture, extension, out, error)) << extension;
        EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
    }
}

TEST(EncodeAvif, OddAndTinySizesAndTheColourSpace) {
    // Sizes that a chroma-subsampling encoder gets wrong, each in one flat colour.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {1, 2}, {17, 5}, {3, 1000}};
    for (const auto& [w, h] : sizes) {
        RgbaImage img{w, h, Bytes(size_t(w) * h * 4)};
        for (size_t i = 0; i < img.pixels.size(); i += 4) {
            img.pixels[i] = 40, img.pixels[i + 1] = 160, img.pixels[i + 2] = 220;
            img.pixels[i + 3] = 255;
        }
        Bytes file;
        std::string error;
        ASSERT_TRUE(encode_avif(img, {}, file, error)) << w << " x " << h << ": " << error;
        const std::optional<RgbaImage> back = decode_heif(file, error);
        ASSERT_TRUE(back) << w << " x " << h << ": " << error;
        ASSERT_EQ(back->width, w);
        ASSERT_EQ(back->height, h);
        for (size_t i = 0; i < back->pixels.size(); ++i) {
            ASSERT_NEAR(back->pixels[i], img.pixels[i], 4) << w << " x " << h << " byte " << i;
        }
        // The colour box says sRGB: BT.709 primaries (1), sRGB transfer (13), BT.601 matrix
        // (6), full range.
        const std::string bytes(file.begin(), file.end());
        const size_t colr = bytes.find("colrnclx");
        ASSERT_NE(colr, std::string::npos);
        ASSERT_LE(colr + 15, bytes.size());
        const Bytes want = {0, 1, 0, 13, 0, 6, 0x80};
        EXPECT_EQ(Bytes(file.begin() + colr + 8, file.begin() + colr + 15), want);
    }
}

}  // namespace
}  // namespace pixveil
