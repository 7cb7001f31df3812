// Phone photos the right way up, through the real open and save: every orientation of every
// container opens upright, and a PNG saved from a turned picture is not turned again.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fileio/exif_orientation.h"
#include "fileio/image_codec.h"
#include "fileio/open_image.h"
#include "fileio/save_image.h"
#include "shell/app_state.h"
#include "support/scripted_file_dialog.h"

namespace pixveil {
namespace {

using Bytes = std::vector<uint8_t>;

const std::filesystem::path kFixtures =
    std::filesystem::path(PIXVEIL_TEST_SOURCE_DIR) / "fixtures" / "orientation";

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The fixtures hold 3 x 2 solid 8 x 8 blocks, stored A B C / D E F in these colours.
constexpr std::array<std::array<int, 3>, 6> kColours = {
    {{230, 30, 30}, {30, 200, 30}, {30, 30, 230}, {230, 230, 30}, {30, 220, 220}, {200, 30, 200}}};

// The block letters as a picture shows them, row by row, rows split by '/'; '?' for a block
// whose centre matches no colour within `tolerance`.
std::string shown_blocks(const RgbaImage& img, int tolerance) {
    std::string s;
    for (uint32_t by = 0; by < img.height / 8; ++by) {
        if (by > 0) s += '/';
        for (uint32_t bx = 0; bx < img.width / 8; ++bx) {
            const uint8_t* p = &img.pixels[img.offset(bx * 8 + 4, by * 8 + 4)];
            char letter = '?';
            for (size_t i = 0; i < kColours.size(); ++i) {
                bool close = p[3] == 255;
                for (int c = 0; c < 3; ++c)
                    close = close && std::abs(p[c] - kColours[i][c]) <= tolerance;
                if (close) letter = char('A' + i);
            }
            s += letter;
        }
    }
    return s;
}

TEST(OpenUpright, EveryOrientationOfEveryContainerOpensUpright) {
    // What a viewer honouring the tag shows for the stored A B C / D E F.
    const char* shown[9] = {nullptr,    "ABC/DEF",  "CBA/FED",  "FED/CBA", "DEF/ABC",
                            "AD/BE/CF", "DA/EB/FC", "FC/EB/DA", "CF/BE/AD"};
    for (const char* ext : {"png", "jpg", "webp", "tif"}) {
        for (int o = 1; o <= 8; ++o) {
            const std::string name = "blocks_" + std::to_string(o) + "." + ext;
            AppState state;
            open_image_file(state, kFixtures / name);
            ASSERT_TRUE(state.source_image) << name << ": " << state.status_message.value_or("");
            const RgbaImage& img = *state.source_image;
            EXPECT_EQ(img.width, o >= 5 ? 16u : 24u) << name;
            EXPECT_EQ(img.height, o >= 5 ? 24u : 16u) << name;
            EXPECT_EQ(shown_blocks(img, 12), shown[o]) << name;
            // The edit layer and the history follow the turned size.
            ASSERT_TRUE(state.edit_layer) << name;
            EXPECT_EQ(state.edit_layer->width, img.width) << name;
            EXPECT_EQ(state.edit_layer->height, img.height) << name;
        }
    }
}

TEST(OpenUpright, APngSavedFromATurnedPictureIsNotTurnedAgain) {
    const std::filesystem::path dir = std::filesystem::path(PIXVEIL_TEST_TMP_DIR) / "upright";
    std::filesystem::create_directories(dir);
    const std::filesystem::path saved = dir / "saved.png";
    std::filesystem::remove(saved);

    AppState state;
    open_image_file(state, kFixtures / "blocks_6.png");
    ASSERT_TRUE(state.source_image) << state.status_message.value_or("");
    ASSERT_EQ(shown_blocks(*state.source_image, 0), "DA/EB/FC");
    ASSERT_FALSE(state.metadata_chunks.empty());  // the eXIf chunk is carried

    test::ScriptedFileDialog dialogs;
    dialogs.save_answers.push_back(saved);
    save_image(state, dialogs);
    ASSERT_TRUE(std::filesystem::exists(saved)) << state.status_message.value_or("");

    // The carried Exif now says "as stored", and the stored pixels are the upright ones.
    const Bytes file = read_file(saved);
    EXPECT_EQ(find_exif_orientation(file, "png"), 1);
    EXPECT_NE(std::search(file.begin(), file.end(), std::begin("eXIf"), std::end("eXIf") - 1),
              file.end());
    std::string error;
    const std::optional<RgbaImage> decoded = decode_image(file, "png", error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(*decoded, *state.source_image);

    // Opening the saved file shows the same upright picture.
    AppState again;
    open_image_file(again, saved);
    ASSERT_TRUE(again.source_image) << again.status_message.value_or("");
    EXPECT_EQ(*again.source_image, *state.source_image);
}

}  // namespace
}  // namespace pixveil
