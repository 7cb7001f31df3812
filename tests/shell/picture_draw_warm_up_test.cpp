// The unseen draw of a picture-like texture after the start: only where the platform asks for
// it, once, in the second frame, a transparent texture made like the display textures, released
// in the third; frames keep coming until then.
#include <gtest/gtest.h>

#include <imgui.h>

#include <set>

#include "headless_frame.h"
#include "ui/display_texture.h"

namespace pixveil {
namespace {

using test::HeadlessFrame;

std::set<TextureId> drawn_textures(const ImDrawData* data) {
    std::set<TextureId> drawn;
    for (int i = 0; data && i < data->CmdListsCount; ++i) {
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer)
            drawn.insert(TextureId(reinterpret_cast<uintptr_t>(cmd.GetTexID())));
    }
    return drawn;
}

TEST(PictureDrawWarmUp, TheSecondFrameDrawsOneClearTextureUnseenAndTheThirdReleasesIt) {
    HeadlessFrame f;
    f.platform.warm_up_picture_drawing = true;
    f.run_frame();
    EXPECT_TRUE(f.platform.repaint_requested) << "the second frame must come without input";
    EXPECT_TRUE(f.textures.textures.empty()) << "the first frame waits for nothing";

    f.run_frame();
    ASSERT_EQ(f.textures.textures.size(), 1u);
    const TextureId id = f.textures.textures.rbegin()->first;
    const RgbaImage& texture = f.textures.textures.at(id);
    EXPECT_EQ(f.textures.names.at(id), kDisplayTextureName);
    EXPECT_EQ(texture.width, 3u);
    EXPECT_EQ(texture.height, 3u);
    for (const uint8_t byte : texture.pixels)
        ASSERT_EQ(byte, 0) << "a texel that is not transparent would show";
    EXPECT_TRUE(drawn_textures(f.draw_data()).count(id));
    EXPECT_TRUE(f.platform.repaint_requested);

    f.run_frame();
    EXPECT_EQ(f.textures.released, std::vector<TextureId>{id});
    EXPECT_FALSE(drawn_textures(f.draw_data()).count(id));
    const size_t uploads = f.textures.uploads.size();
    f.run_frames(3);
    EXPECT_EQ(f.textures.uploads.size(), uploads) << "more than once";
    EXPECT_EQ(f.textures.bad_calls, 0);
}

TEST(PictureDrawWarmUp, NothingWhereThePlatformDoesNotAskForIt) {
    HeadlessFrame f;
    f.run_frames(4);
    EXPECT_TRUE(f.textures.uploads.empty());
}

}  // namespace
}  // namespace pixveil
