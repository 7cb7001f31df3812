// Keeping the display texture in step with the layers: whole builds, partial uploads, tiling
// beyond the texture size limit, and failing texture creation.
#include "ui/display_texture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editing/history.h"
#include "editing/layers.h"
#include "editing/picture_reduction.h"
#include "editing/regions.h"
#include "editing_fixtures.h"
#include "recording_texture_store.h"

namespace pixveil {
namespace {

using test::crop;
using test::opened_document;
using test::random_picture;
using test::RecordingTextureStore;

// Forwards to a recording store, logs creations and releases in the order they happen, and
// can be told to fail creations.
class LoggingStore final : public TextureStore {
  public:
    RecordingTextureStore inner;
    std::vector<std::string> events;
    int creations_before_failure = -1;  // < 0: never fail

    uint32_t max_texture_size() const override { return inner.max_texture_size(); }
    TextureId create_texture(std::string_view name, uint32_t width, uint32_t height,
                             const uint8_t* rgba, uint32_t row_length) override {
        if (creations_before_failure == 0) {
            events.push_back("failed");
            return 0;
        }
        if (creations_before_failure > 0) --creations_before_failure;
        const TextureId id = inner.create_texture(name, width, height, rgba, row_length);
        events.push_back("create " + std::to_string(id));
        return id;
    }
    void update_texture(TextureId id, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                        const uint8_t* rgba, uint32_t row_length) override {
        inner.update_texture(id, x, y, width, height, rgba, row_length);
    }
    void release_texture(TextureId id) override {
        inner.release_texture(id);
        events.push_back("release " + std::to_string(id));
    }
    void* imgui_texture_id(TextureId id) const override { return inner.imgui_texture_id(id); }
};

// A document and the texture that shows it, with the brush radius of the dabs.
struct Shown {
    Document doc;
    DisplayTexture display;
    uint32_t brush_size = 30;
};

void refresh(Shown& shown, TextureStore& store) {
    refresh_display_texture(shown.display, shown.doc, store);
}

void dab(Shown& shown, int32_t x, int32_t y) {
    apply_brush_dab(shown.doc, {x, y}, shown.brush_size, 12);
}

// Every test declares its store before its state: dropping the state releases its textures
// through the store.

// What the textures of the handle show, put together into one picture; checks on the way that
// the tiles cover the picture exactly once and each fits the store's limit.
RgbaImage shown_picture(const Shown& state, const RecordingTextureStore& store) {
    const TextureHandle& handle = *state.display.display_texture;
    RgbaImage out = make_blank_image(handle.width(), handle.height());
    uint64_t area = 0;
    const std::vector<TextureTile>& tiles = handle.tiles();
    for (size_t i = 0; i < tiles.size(); ++i) {
        const TextureTile& tile = tiles[i];
        EXPECT_LE(tile.width, store.max_size);
        EXPECT_LE(tile.height, store.max_size);
        EXPECT_LE(tile.x + tile.width, handle.width());
        EXPECT_LE(tile.y + tile.height, handle.height());
        for (size_t j = 0; j < i; ++j) {
            const TextureTile& o = tiles[j];
            const bool apart = tile.x >= o.x + o.width || o.x >= tile.x + tile.width ||
                               tile.y >= o.y + o.height || o.y >= tile.y + tile.height;
            EXPECT_TRUE(apart) << "tiles " << j << " and " << i << " overlap";
        }
        area += uint64_t(tile.width) * tile.height;
        const RgbaImage& tex = store.textures.at(tile.id);
        EXPECT_EQ(tex.width, tile.width);
        EXPECT_EQ(tex.height, tile.height);
        EXPECT_EQ(store.names.at(tile.id), "display_img");
        for (uint32_t y = 0; y < tile.height; ++y) {
            std::memcpy(&out.pixels[out.offset(tile.x, tile.y + y)], &tex.pixels[tex.offset(0, y)],
                        size_t(tile.width) * 4);
        }
    }
    // Inside the picture and apart from each other, they cover it exactly once.
    EXPECT_EQ(area, uint64_t(handle.width()) * handle.height());
    return out;
}

RgbaImage composed(const Shown& state) {
    return compose_layers(*state.doc.source_image, *state.doc.edit_layer);
}

// Writes `value` into the layer over `area` (clipped to the picture) the way the region
// operations report a write.
void paint(Shown& state, const PixelRect& wanted, uint8_t value) {
    const PixelRect area = intersected(wanted, {0, 0, int32_t(state.doc.edit_layer->width()),
                                                int32_t(state.doc.edit_layer->height())});
    for (int32_t y = area.y0; y < area.y1; ++y) {
        for (int32_t x = area.x0; x < area.x1; ++x) {
            uint8_t* p = state.doc.edit_layer->writable_pixel(uint32_t(x), uint32_t(y));
            p[0] = value, p[1] = uint8_t(value + 1), p[2] = uint8_t(value + 2), p[3] = 255;
        }
    }
    note_layer_written(state.doc, area);
    record_change(state.doc, area);
}

TEST(DisplayTexture, FirstRefreshBuildsTheWholePicture) {
    RecordingTextureStore store;
    Shown state{opened_document(random_picture(40, 30, 1, test::Alpha::Mixed)), {}};
    refresh(state, store);
    ASSERT_TRUE(state.display.display_texture);
    ASSERT_EQ(store.uploads.size(), 1u);
    EXPECT_TRUE(store.uploads[0].created);
    EXPECT_EQ(state.display.display_texture->tiles().size(), 1u);
    EXPECT_EQ(shown_picture(state, store), *state.doc.source_image);
    EXPECT_EQ(state.display.texture_generation, state.doc.edit_generation);

    // Nothing changed: the next frame costs nothing.
    refresh(state, store);
    EXPECT_EQ(store.uploads.size(), 1u);
    EXPECT_EQ(store.bad_calls, 0);
}

TEST(DisplayTexture, NoPictureNoTexture) {
    RecordingTextureStore store;
    Shown state;
    refresh(state, store);
    EXPECT_FALSE(state.display.display_texture);
    EXPECT_TRUE(store.uploads.empty());
}

// The updates since the store's log was last cleared, in picture coordinates.
std::vector<PixelRect> uploaded_rects(const Shown& state, const RecordingTextureStore& store) {
    std::vector<PixelRect> rects;
    for (const auto& up : store.uploads) {
        EXPECT_FALSE(up.created);
        for (const TextureTile& tile : state.display.display_texture->tiles()) {
            if (tile.id != up.id) continue;
            const int32_t x = int32_t(tile.x + up.x), y = int32_t(tile.y + up.y);
            rects.push_back({x, y, x + int32_t(up.width), y + int32_t(up.height)});
        }
    }
    return rects;
}

// Two changes before one refresh are uploaded in that one refresh, each as the 64 x 64 tiles
// it touched (within the box around both), not as the whole box between them.
TEST(DisplayTexture, TwoChangesOneRefreshUploadsTheirTiles) {
    RecordingTextureStore store;
    Shown state{opened_document(random_picture(200, 150, 2)), {}};
    refresh(state, store);
    store.uploads.clear();

    paint(state, {10, 20, 30, 25}, 50);     // tile (0, 0)
    paint(state, {100, 90, 120, 140}, 80);  // tiles (1, 1) and (1, 2)
    refresh(state, store);
    EXPECT_EQ(uploaded_rects(state, store),
              (std::vector<PixelRect>{{10, 20, 64, 64}, {64, 64, 120, 140}}));
    EXPECT_EQ(shown_picture(state, store), composed(state));
    EXPECT_TRUE(state.doc.changed_area.empty());
    EXPECT_EQ(state.display.texture_generation, state.doc.edit_generation);
}

// Undoing a stroke of two distant dabs uploads the tiles the undo changed back, not the
// box between them.
TEST(DisplayTexture, UndoUploadsOnlyTheTilesItChanged) {
    RecordingTextureStore store;
    Shown state{opened_document(random_picture(1000, 800, 12)), {}};
    state.brush_size = 10;
    dab(state, 100, 100);  // inside tile (1, 1)
    dab(state, 900, 700);  // across tiles (13, 10) to (14, 11)
    push_history(state.doc);
    refresh(state, store);
    store.uploads.clear();

    undo(state.doc);
    refresh(state, store);
    EXPECT_EQ(uploaded_rects(state, store),
              (std::vector<PixelRect>{{64, 64, 128, 128}, {832, 640, 960, 768}}));
    EXPECT_EQ(shown_picture(state, store), *state.doc.source_image);
}

// A change of the generation alone (a history push) needs no upload, only the generation.
TEST(DisplayTexture, GenerationWithoutAreaUploadsNothing) {
    RecordingTextureStore store;
    Shown state{opened_document(random_picture(64, 64, 3)), {}};
    refresh(state, store);
    store.uploads.clear();
    push_history(state.doc);
    ASSERT_NE(state.display.texture_generation, state.doc.edit_generation);
    refresh(state, store);
    EXPECT_TRUE(store.uploads.empty());
    EXPECT_EQ(state.display.texture_generation, state.doc.edit_generation);
}

// A brush dab uploads just the disc's box; what changed before the whole build is in it.
TEST(DisplayTexture, DabUploadsItsBox) {
    RecordingTextureStore store;
    Shown state{opened_document(random_picture(300, 200, 4)), {}};
    state.brush_size = 10;
    dab(state, 250, 150);
    refresh(state, store);
    store.uploads.clear();
    dab(state, 50, 40);
    refresh(state, store);
    ASSERT_EQ(store.uploads.size(), 1u);
    const auto& up = store.uploads[0];
    EXPECT_EQ((std::array{up.x, up.y, up.width, up.height}), (std::array{40u, 30u, 21u, 21u}));
    EXPECT_EQ(store.uploaded_pixels(), 21u * 21u);
    EXPECT_EQ(shown_picture(state, store), composed(state));
}

// Replacing the texture (a picture of another size) makes the new one before the old goes.
TEST(DisplayTexture, NewTextureExistsBeforeTheOldIsReleased) {
    LoggingStore store;
    Shown state{opened_document(random_picture(30, 20, 5)), {}};
    refresh(state, store);
    ASSERT_EQ(store.events, (std::vector<std::string>{"create 1"}));
    state.doc.source_image = random_picture(25, 35, 6);
    state.doc.edit_layer = EditLayer(25, 35);
    ++state.doc.edit_generation;
    refresh(state, store);
    EXPECT_EQ(store.events, (std::vector<std::string>{"create 1", "create 2", "release 1"}));
    EXPECT_EQ(shown_picture(state, store.inner), *state.doc.source_image);
}

// A texture that cannot be made leaves the picture open with no texture for the frame, leaks
// none of the tiles made before it, and the next frame tries again.
TEST(DisplayTexture, FailedCreationIsRetriedNextFrame) {
    for (const int fail_at : {0, 1, 3}) {
        LoggingStore store;
        Shown state{opened_document(random_picture(100, 70, 7)), {}};
        store.inner.max_size = 32;  // 4 x 3 tiles
        store.creations_before_failure = fail_at;
        refresh(state, store);
        EXPECT_FALSE(state.display.display_texture) << fail_at;
        EXPECT_TRUE(store.inner.textures.empty()) << "leaked tiles, failing at " << fail_at;
        EXPECT_TRUE(state.doc.source_image && state.doc.edit_layer);
        EXPECT_NE(state.display.texture_generation, state.doc.edit_generation);

        store.creations_before_failure = -1;
        refresh(state, store);
        ASSERT_TRUE(state.display.display_texture) << fail_at;
        EXPECT_EQ(state.display.display_texture->tiles().size(), 12u);
        EXPECT_EQ(shown_picture(state, store.inner), *state.doc.source_image);
        EXPECT_EQ(store.inner.bad_calls, 0);
    }
}

// A picture wider than the limit becomes a grid of textures; a change across tile borders
// updates each touched tile with its own part only.
TEST(DisplayTexture, WidePictureIsTiled) {
    RecordingTextureStore store;
    Shown state{opened_document(random_picture(20000, 3000, 8)), {}};
    store.max_size = 2048;
    refresh(state, store);
    ASSERT_TRUE(state.display.display_texture);
    EXPECT_EQ(state.display.display_texture->tiles().size(), 10u * 2u);
    EXPECT_EQ(store.uploaded_pixels(), 20000u * 3000u);
    EXPECT_EQ(shown_picture(state, store), *state.doc.source_image);

    store.uploads.clear();
    state.brush_size = 30;
    dab(state, 4096, 2048);   // the corner where four tiles meet
    dab(state, 19999, 2999);  // the bottom-right pixel
    refresh(state, store);
    EXPECT_EQ(store.bad_calls, 0);
    // The first dab's 2 x 2 layer tiles within the box around both dabs, [4066, 4160) x
    // [2018, 2112), reach into four textures; the second dab's tile into one.
    EXPECT_EQ(uploaded_rects(state, store), (std::vector<PixelRect>{{4066, 2018, 4096, 2048},
                                                                    {4096, 2018, 4160, 2048},
                                                                    {4066, 2048, 4096, 2112},
                                                                    {4096, 2048, 4160, 2112},
                                                                    {19968, 2944, 20000, 3000}}));
    EXPECT_EQ(shown_picture(state, store), composed(state));
}

// After an undo back to the blank layer the screen shows the source again.
TEST(DisplayTexture, UndoBackToBlankShowsTheSource) {
    RecordingTextureStore store;
    Shown state{opened_document(random_picture(120, 90, 9)), {}};
    refresh(state, store);
    dab(state, 60, 45);
    dab(state, 70, 50);
    refresh(state, store);
    push_history(state.doc);
    undo(state.doc);
    refresh(state, store);
    EXPECT_EQ(shown_picture(state, store), *state.doc.source_image);
    redo(state.doc);
    refresh(state, store);
    EXPECT_EQ(shown_picture(state, store), composed(state));
}

// One change as the user makes them, chosen by `kind`: 0 a dab at (x, y), 1 a rectangle painted
// from there (each side `least` plus up to `extent` - 1 more), 2 a history entry, 3 an undo, 4 a
// redo. False for any other kind: nothing changed.
bool random_change(Shown& state, std::mt19937& rng, uint32_t kind, int32_t x, int32_t y,
                   int32_t least, int32_t extent) {
    switch (kind) {
        case 0:
            dab(state, x, y);
            return true;
        case 1: {
            const int32_t w = least + int32_t(rng() % uint32_t(extent));
            const int32_t h = least + int32_t(rng() % uint32_t(extent));
            paint(state, {x, y, x + w, y + h}, uint8_t(rng()));
            return true;
        }
        case 2:
            push_history(state.doc);
            return true;
        case 3:
            undo(state.doc);
            return true;
        case 4:
            redo(state.doc);
            return true;
        default:
            return false;
    }
}

// Random edits, history steps and refreshes at random moments: whatever happens, the texture
// after a refresh equals a plain composition of the layers.
TEST(DisplayTexture, PartialUpdatesMatchFullComposition) {
    std::mt19937 rng(11);
    RecordingTextureStore store;
    Shown state{opened_document(random_picture(300, 190, 10, test::Alpha::Mixed)), {}};
    store.max_size = 128;
    for (int step = 0; step < 400; ++step) {
        const int32_t x = int32_t(rng() % 300), y = int32_t(rng() % 190);
        if (!random_change(state, rng, uint32_t(rng() % 7), x, y, 0, 70)) refresh(state, store);
        if (state.display.display_texture &&
            state.display.texture_generation == state.doc.edit_generation) {
            ASSERT_EQ(shown_picture(state, store), composed(state)) << "step " << step;
        }
    }
    refresh(state, store);
    EXPECT_EQ(shown_picture(state, store), composed(state));
    EXPECT_EQ(store.bad_calls, 0);
}

// The picture as a texture reduced by `factor` holds it (a factor of 1: the picture itself).
RgbaImage reduced(const RgbaImage& picture, uint32_t factor) {
    if (factor == 1) return picture;
    RgbaImage out = make_blank_image(reduced_length(picture.width, factor),
                                     reduced_length(picture.height, factor));
    reduce_rows(picture.pixels.data(), size_t(picture.width) * 4, picture.width, picture.height,
                factor, out.pixels.data(), size_t(out.width) * 4);
    return out;
}

// The same for a picture shown small, whose texture is reduced, while the view zooms in and
// out: after every refresh the texture is the composition reduced by the texture's own factor,
// never coarser than the view allows, and updated by whole blocks even where a change ends
// inside one (the picture's size is a multiple of none of the factors).
TEST(DisplayTexture, ReducedTexturesMatchTheReducedComposition) {
    std::mt19937 rng(12);
    RecordingTextureStore store;
    Shown state{opened_document(random_picture(301, 191, 13, test::Alpha::Mixed)), {}};
    store.max_size = 32;  // several tiles even at the largest factor
    uint32_t allowed = 4;
    const auto refresh_at = [&] {
        refresh_display_texture(state.display, state.doc, store, allowed);
        ASSERT_TRUE(state.display.display_texture);
        const uint32_t factor = state.display.display_texture->reduction();
        EXPECT_LE(factor, allowed);
        ASSERT_EQ(shown_picture(state, store), reduced(composed(state), factor));
    };
    refresh_at();
    EXPECT_EQ(state.display.display_texture->reduction(), 4u);
    EXPECT_EQ(state.display.display_texture->width(), 76u);
    EXPECT_EQ(state.display.display_texture->height(), 48u);
    for (int step = 0; step < 300; ++step) {
        const int32_t x = int32_t(rng() % 301), y = int32_t(rng() % 191);
        const uint32_t kind = uint32_t(rng() % 8);
        if (random_change(state, rng, kind, x, y, 1, 40)) continue;
        if (kind == 5) {
            allowed = 1u << (rng() % 4);  // the view zooms: 1, 2, 4 or 8
        } else {
            refresh_at();
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_EQ(store.bad_calls, 0);
}

// Zooming out keeps a finer texture; zooming in past it builds the texture again, finer.
TEST(DisplayTexture, OnlyACoarserTextureThanTheViewAllowsIsBuiltAgain) {
    RecordingTextureStore store;
    Shown state{opened_document(random_picture(64, 40, 14)), {}};
    refresh_display_texture(state.display, state.doc, store, 2);
    ASSERT_TRUE(state.display.display_texture);
    const TextureId first = state.display.display_texture->tiles()[0].id;
    EXPECT_EQ(state.display.display_texture->width(), 32u);

    refresh_display_texture(state.display, state.doc, store, 8);
    EXPECT_EQ(state.display.display_texture->tiles()[0].id, first) << "kept at 2";

    refresh_display_texture(state.display, state.doc, store, 1);
    ASSERT_TRUE(state.display.display_texture);
    EXPECT_EQ(state.display.display_texture->reduction(), 1u);
    EXPECT_EQ(shown_picture(state, store), *state.doc.source_image);
    EXPECT_EQ(store.released, (std::vector<TextureId>{first}));
}

}  // namespace
}  // namespace pixveil
