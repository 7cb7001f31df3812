// The texture filled while a picture decodes: each published band sent once, the rest at the
// install, the texture handed over only when it holds exactly the installed picture, and
// released in every case where it does not; the display adopting it.
#include "ui/incoming_texture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editing/picture_reduction.h"
#include "editing/regions.h"
#include "editing_fixtures.h"
#include "recording_texture_store.h"
#include "ui/display_texture.h"

namespace pixveil {
namespace {

using test::random_picture;
using test::RecordingTextureStore;
using Upload = RecordingTextureStore::Upload;

constexpr uint32_t kWidth = 32, kHeight = 40;

TEST(IncomingTexture, EachBandIsSentOnceAndTheInstallSendsTheRest) {
    RecordingTextureStore store;
    const RgbaImage picture = random_picture(kWidth, kHeight, 1);
    IncomingTexture incoming;
    const std::shared_ptr<RowPublication> rows = expect_incoming_picture(incoming);

    upload_incoming_rows(incoming, store);  // nothing begun: the size is not known yet
    EXPECT_TRUE(store.textures.empty());

    rows->announce(kWidth, kHeight);  // the texture is made while the buffer is
    upload_incoming_rows(incoming, store);
    ASSERT_EQ(store.created_empty.size(), 1u);
    const TextureId id = store.created_empty[0];
    EXPECT_EQ(store.names[id], kDisplayTextureName);
    rows->begin(kWidth, kHeight, picture.pixels.data());
    upload_incoming_rows(incoming, store);
    EXPECT_EQ(store.created_empty.size(), 1u);
    EXPECT_TRUE(store.uploads.empty()) << "no row is final yet";

    rows->publish(10);
    upload_incoming_rows(incoming, store);
    upload_incoming_rows(incoming, store);  // nothing new: nothing sent
    rows->publish(25);
    upload_incoming_rows(incoming, store);
    rows->publish(kHeight);  // the decode ended after the last frame looked

    std::optional<TextureHandle> taken = take_incoming_texture(incoming, picture);
    ASSERT_TRUE(taken);
    ASSERT_EQ(taken->tiles().size(), 1u);
    EXPECT_EQ(taken->tiles()[0].id, id);
    EXPECT_EQ(taken->width(), kWidth);
    EXPECT_EQ(taken->height(), kHeight);
    const std::vector<Upload> bands = {{id, false, 0, 0, kWidth, 10},
                                       {id, false, 0, 10, kWidth, 15},
                                       {id, false, 0, 25, kWidth, 15}};
    EXPECT_EQ(store.uploads, bands);
    EXPECT_TRUE(store.textures.at(id) == picture);
    EXPECT_FALSE(incoming.rows);
    EXPECT_EQ(store.bad_calls, 0);
}

TEST(IncomingTexture, WithoutATextureOfExactlyThePictureNothingIsHandedOverOrKept) {
    const RgbaImage picture = random_picture(kWidth, kHeight, 2);
    const RgbaImage same_pixels_elsewhere = picture;
    const struct Case {
        const char* rule;
        std::function<void(RecordingTextureStore&)> prepare;
        uint32_t published;  // rows published before the install; 0: nothing begun
        bool withdrawn;      // the decode failed after publishing
        const RgbaImage* installed;
    } cases[] = {
        {"a picture larger than one texture is tiled at the install",
         [](RecordingTextureStore& s) { s.max_size = kHeight - 1; }, kHeight, false, &picture},
        {"a store that makes textures only from pixels",
         [](RecordingTextureStore& s) { s.empty_creations_fail = true; }, kHeight, false, &picture},
        {"a decoder that published nothing", nullptr, 0, false, &picture},
        {"a decode that withdrew its rows", nullptr, 20, true, &picture},
        {"a picture that is not the published buffer", nullptr, kHeight, false,
         &same_pixels_elsewhere},
        {"rows not all final", nullptr, kHeight - 1, false, &picture},
    };
    for (const Case& c : cases) {
        RecordingTextureStore store;
        if (c.prepare) c.prepare(store);
        IncomingTexture incoming;
        const std::shared_ptr<RowPublication> rows = expect_incoming_picture(incoming);
        if (c.published > 0) {
            rows->begin(kWidth, kHeight, picture.pixels.data());
            rows->publish(c.published);
        }
        upload_incoming_rows(incoming, store);
        if (c.withdrawn) {
            rows->withdraw();
            upload_incoming_rows(incoming, store);
            EXPECT_TRUE(store.textures.empty()) << c.rule << ": released at the failure";
        }
        EXPECT_FALSE(take_incoming_texture(incoming, *c.installed)) << c.rule;
        EXPECT_TRUE(store.textures.empty()) << c.rule << ": a texture is left behind";
        EXPECT_FALSE(incoming.rows) << c.rule;
        EXPECT_EQ(store.bad_calls, 0) << c.rule;
    }
}

TEST(IncomingTexture, ANewOpenDropsWhatAnEarlierOneLeft) {
    RecordingTextureStore store;
    const RgbaImage picture = random_picture(kWidth, kHeight, 3);
    IncomingTexture incoming;
    const std::shared_ptr<RowPublication> first = expect_incoming_picture(incoming);
    first->begin(kWidth, kHeight, picture.pixels.data());
    first->publish(5);
    upload_incoming_rows(incoming, store);
    ASSERT_EQ(store.textures.size(), 1u);
    const std::shared_ptr<RowPublication> second = expect_incoming_picture(incoming);
    EXPECT_NE(first, second);
    EXPECT_TRUE(store.textures.empty());
    EXPECT_EQ(incoming.uploaded_rows, 0u);
}

// The display adopts the texture of a picture just opened, and a refresh then finds it up to
// date; with a layer already drawn on, it builds its own as before.
TEST(IncomingTexture, TheDisplayAdoptsATextureOfAFreshPictureOnly) {
    for (const bool drawn_on : {false, true}) {
        RecordingTextureStore store;
        Document doc = test::opened_document(random_picture(kWidth, kHeight, 4));
        if (drawn_on) apply_brush_dab(doc, {5, 5}, 4, 12);
        const RgbaImage& source = *doc.source_image;
        const TextureId id =
            store.create_texture("display_img", kWidth, kHeight, source.pixels.data(), kWidth);
        TextureHandle texture(&store, kWidth, kHeight, {{id, 0, 0, kWidth, kHeight}});
        DisplayTexture display;
        adopt_display_texture(display, doc, std::move(texture));
        store.uploads.clear();
        refresh_display_texture(display, doc, store);
        ASSERT_TRUE(display.display_texture) << drawn_on;
        if (!drawn_on) {
            EXPECT_EQ(display.display_texture->tiles()[0].id, id);
            EXPECT_TRUE(store.uploads.empty()) << "the adopted texture was built again";
        } else {
            EXPECT_NE(display.display_texture->tiles()[0].id, id);
            EXPECT_EQ(store.textures.count(id), 0u) << "the refused texture is not released";
        }
        EXPECT_EQ(display.picture_serial, doc.picture_serial);
        EXPECT_EQ(display.texture_generation, doc.edit_generation);
        display.display_texture.reset();
        EXPECT_EQ(store.bad_calls, 0);
    }
}

// A large picture that the window first shows at half size or less gets a texture reduced as
// the canvas will want it: whole blocks of rows are sent as they are final, the last rows at
// the install, and the display adopts it without building another.
TEST(IncomingTexture, APictureShownSmallGetsAReducedTexture) {
    constexpr uint32_t kW = 3001, kH = 1801;  // fitted at 1400 / 3001: reduced by 2
    constexpr Vec2f kCanvas{1400, 900};
    RecordingTextureStore store;
    Document doc = test::opened_document(random_picture(kW, kH, 5));
    const RgbaImage& picture = *doc.source_image;
    IncomingTexture incoming;
    const std::shared_ptr<RowPublication> rows = expect_incoming_picture(incoming);
    rows->announce(kW, kH);
    upload_incoming_rows(incoming, store, {}, {kCanvas});
    ASSERT_EQ(store.created_empty.size(), 1u);
    const TextureId id = store.created_empty[0];
    EXPECT_EQ(store.textures.at(id).width, 1501u);
    EXPECT_EQ(store.textures.at(id).height, 901u);

    rows->begin(kW, kH, picture.pixels.data());
    rows->publish(11);  // five whole blocks of rows and a half
    upload_incoming_rows(incoming, store);
    rows->publish(1800);
    upload_incoming_rows(incoming, store);
    rows->publish(kH);
    std::optional<TextureHandle> taken = take_incoming_texture(incoming, picture);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->reduction(), 2u);
    const std::vector<Upload> bands = {
        {id, false, 0, 0, 1501, 5}, {id, false, 0, 5, 1501, 895}, {id, false, 0, 900, 1501, 1}};
    EXPECT_EQ(store.uploads, bands);
    RgbaImage expected = make_blank_image(1501, 901);
    reduce_rows(picture.pixels.data(), size_t(kW) * 4, kW, kH, 2, expected.pixels.data(),
                size_t(1501) * 4);
    EXPECT_TRUE(store.textures.at(id) == expected);

    DisplayTexture display;
    adopt_display_texture(display, doc, std::move(*taken));
    store.uploads.clear();
    refresh_display_texture(display, doc, store, 2);
    ASSERT_TRUE(display.display_texture);
    EXPECT_EQ(display.display_texture->tiles()[0].id, id);
    EXPECT_TRUE(store.uploads.empty()) << "the adopted texture was built again";
    // On a screen of twice the pixels the same picture is shown at full size.
    IncomingTexture sharp;
    const std::shared_ptr<RowPublication> again = expect_incoming_picture(sharp);
    again->announce(kW, kH);
    upload_incoming_rows(sharp, store, {}, {kCanvas, 2.0f});
    ASSERT_TRUE(sharp.texture);
    EXPECT_EQ(sharp.texture->reduction(), 1u);
    EXPECT_EQ(sharp.texture->width(), kW);
    display.display_texture.reset();
    drop_incoming_texture(sharp);
    EXPECT_EQ(store.bad_calls, 0);
}

}  // namespace
}  // namespace pixveil
