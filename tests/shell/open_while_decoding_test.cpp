// Opening through the real frames while the new picture's texture is filled from the rows the
// decoder finishes: the texture the display ends with holds exactly the opened picture, each
// row sent once; pictures that are turned or interlaced take the usual build; until the install
// the old picture is the one drawn; a failed open keeps the old picture and its texture and
// leaves no texture behind. Each open runs once with the work inline (deterministic: the frame
// after it uploads every row, then installs) and once on a worker thread, as in the window,
// where the frames upload the rows as they come.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "editing_fixtures.h"
#include "fileio/image_codec.h"
#include "headless_frame.h"
#include "support/file_bytes.h"
#include "support/scratch_directory.h"

namespace pixveil::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Large enough that a worker's decode spans several frames.
constexpr uint32_t kWidth = 1600, kHeight = 1200;

Bytes encoded(const RgbaImage& picture, const char* extension) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(encode_image(picture, extension, out, error)) << error;
    return out;
}

const fs::path kTaggedJpeg = fs::path(PIXVEIL_TEST_SOURCE_DIR).parent_path() / "fileio" /
                             "fixtures" / "orientation" / "blocks_6.jpg";
const fs::path kInterlacedPng = fs::path(PIXVEIL_FIXTURES_DIR) / "pngsuite" / "basi2c08.png";

enum class Work { Inline, OnAWorker };

// A headless window whose opens run as `work` says.
struct Window {
    explicit Window(Work work) {
        if (work == Work::OnAWorker) frame.state.tasks.run_on_worker_thread({});
        frame.finish_work = false;  // every frame is seen, also those while the work runs
    }

    // Drops `path` onto the window and runs frames until the open's outcome is applied,
    // noting every texture that any of them drew.
    void open(const fs::path& path) {
        frame.platform.dropped_file = path;
        do {
            frame.run_frame();
            note_drawn();
            ASSERT_LT(++frames, 100000) << "the open never ended";
        } while (frame.state.tasks.busy());
    }

    void note_drawn() {
        const ImDrawData* data = frame.draw_data();
        for (int i = 0; data && i < data->CmdListsCount; ++i) {
            for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer)
                drawn.insert(TextureId(reinterpret_cast<uintptr_t>(cmd.GetTexID())));
        }
    }

    TextureId display_id() const {
        const auto& texture = frame.state.display.display_texture;
        return texture && texture->tiles().size() == 1 ? texture->tiles()[0].id : 0;
    }

    HeadlessFrame frame;
    std::set<TextureId> drawn;
    int frames = 0;
};

// Checks that the display texture holds exactly the document's picture and was sent once:
// made with every pixel, or made empty and filled by bands that cover each row once. Returns
// whether it was filled by bands.
bool check_shown_once(const Window& window, const std::string& rule) {
    const RecordingTextureStore& store = window.frame.textures;
    const RgbaImage& source = *window.frame.state.document.source_image;
    const TextureId id = window.display_id();
    EXPECT_NE(id, 0u) << rule;
    if (id == 0) return false;
    EXPECT_TRUE(store.textures.at(id) == source) << rule << ": the texture is not the picture";
    std::vector<int> sent(source.height, 0);
    bool created_with_pixels = false;
    for (const RecordingTextureStore::Upload& u : store.uploads) {
        if (u.id != id) continue;
        created_with_pixels |= u.created;
        EXPECT_EQ(u.x, 0u) << rule;
        EXPECT_EQ(u.width, source.width) << rule;
        for (uint32_t y = u.y; y < u.y + u.height && y < source.height; ++y)
            ++sent[y];
    }
    const bool banded = std::find(store.created_empty.begin(), store.created_empty.end(), id) !=
                        store.created_empty.end();
    EXPECT_NE(banded, created_with_pixels) << rule;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 1), std::ptrdiff_t(source.height))
        << rule << ": some row was sent twice or never";
    EXPECT_EQ(store.textures.size(), 1u) << rule << ": a texture is left behind";
    EXPECT_EQ(store.bad_calls, 0) << rule;
    return banded;
}

TEST(OpenWhileDecoding, TheShownTextureIsExactlyThePictureEachRowSentOnce) {
    const fs::path dir = scratch_directory();
    const RgbaImage photo = random_picture(kWidth, kHeight, 7);
    write_bytes(dir / "photo.jpg", encoded(photo, "jpg"));
    write_bytes(dir / "picture.png", encoded(random_picture(kWidth, kHeight, 8), "png"));
    const struct Case {
        const char* rule;
        fs::path file;
        bool filled_while_decoding;  // with the work inline, where it is certain
    } cases[] = {
        {"a JPEG", dir / "photo.jpg", true},
        {"a PNG", dir / "picture.png", true},
        {"a JPEG turned by its tag is built at the install", kTaggedJpeg, false},
        {"an interlaced PNG is built at the install", kInterlacedPng, false},
    };
    for (const Work work : {Work::Inline, Work::OnAWorker}) {
        for (const Case& c : cases) {
            const std::string rule =
                std::string(c.rule) + (work == Work::Inline ? ", inline" : ", on a worker");
            Window window(work);
            window.open(c.file);
            ASSERT_TRUE(window.frame.state.document.source_image)
                << rule << ": " << window.frame.state.status_message.value_or("");
            const bool banded = check_shown_once(window, rule);
            // On a worker it depends on the frames' timing; turned pictures are never banded.
            if (work == Work::Inline || !c.filled_while_decoding) {
                EXPECT_EQ(banded, c.filled_while_decoding) << rule;
            }
        }
    }
}

TEST(OpenWhileDecoding, UntilTheInstallTheOldPictureIsDrawn) {
    const fs::path dir = scratch_directory();
    write_bytes(dir / "old.png", encoded(random_picture(64, 48, 1), "png"));
    write_bytes(dir / "new.jpg", encoded(random_picture(kWidth, kHeight, 2), "jpg"));
    for (const Work work : {Work::Inline, Work::OnAWorker}) {
        SCOPED_TRACE(work == Work::Inline ? "inline" : "on a worker");
        Window window(work);
        window.open(dir / "old.png");
        const TextureId old_id = window.display_id();
        ASSERT_NE(old_id, 0u);
        // Every frame but the last draws while the new picture decodes.
        const size_t made_before = window.frame.textures.created_empty.size();
        window.frame.platform.dropped_file = dir / "new.jpg";
        std::set<TextureId> drawn_before_install;
        do {
            window.drawn.clear();
            window.frame.run_frame();
            window.note_drawn();
            if (window.frame.state.tasks.busy())
                drawn_before_install.insert(window.drawn.begin(), window.drawn.end());

        } while (window.frame.state.tasks.busy());
        const std::vector<TextureId>& made = window.frame.textures.created_empty;
        ASSERT_GE(made.size(), made_before);
        for (auto id = made.begin() + std::ptrdiff_t(made_before); id != made.end(); ++id) {
            EXPECT_FALSE(drawn_before_install.count(*id))
                << "texture " << *id << " of the incoming picture was drawn before the install";
        }
        EXPECT_TRUE(drawn_before_install.count(old_id));
        EXPECT_NE(window.display_id(), old_id);
        EXPECT_TRUE(window.drawn.count(window.display_id())) << "the new picture is not drawn";
        check_shown_once(window, work == Work::Inline ? "inline" : "on a worker");
    }
}

// The picture a new one replaces is kept until the frame after the one that shows the new one,
// and freed then: that frame does not wait for its memory to go.
TEST(OpenWhileDecoding, TheReplacedPictureIsFreedInTheNextFrame) {
    const fs::path dir = scratch_directory();
    write_bytes(dir / "old.png", encoded(random_picture(64, 48, 1), "png"));
    write_bytes(dir / "new.jpg", encoded(random_picture(kWidth, kHeight, 2), "jpg"));
    Window window(Work::Inline);
    window.open(dir / "old.png");
    EXPECT_FALSE(window.frame.state.replaced_picture) << "nothing was replaced";
    window.open(dir / "new.jpg");
    const AppState& state = window.frame.state;
    ASSERT_TRUE(state.replaced_picture);
    EXPECT_EQ(state.replaced_picture->width, 64u);
    EXPECT_EQ(state.document.source_image->width, kWidth);
    window.frame.run_frame();
    EXPECT_FALSE(state.replaced_picture);
    EXPECT_EQ(state.document.source_image->width, kWidth);
}

TEST(OpenWhileDecoding, AFailedOpenKeepsTheOldPictureAndItsTexture) {
    const fs::path dir = scratch_directory();
    const Bytes jpeg = encoded(random_picture(kWidth, kHeight, 3), "jpg");
    const Bytes png = encoded(random_picture(kWidth, kHeight, 4), "png");
    write_bytes(dir / "old.png", encoded(random_picture(64, 48, 5), "png"));
    write_bytes(dir / "cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
    // Every row decodes; the file ends before its last chunk.
    write_bytes(dir / "cut.png", Bytes(png.begin(), png.end() - 12));
    for (const Work work : {Work::Inline, Work::OnAWorker}) {
        for (const char* name : {"cut.jpg", "cut.png"}) {
            const std::string rule =
                std::string(name) + (work == Work::Inline ? ", inline" : ", on a worker");
            Window window(work);
            window.open(dir / "old.png");
            AppState& state = window.frame.state;
            const RgbaImage old_picture = *state.document.source_image;
            const uint64_t old_serial = state.document.picture_serial;
            const TextureId old_id = window.display_id();
            ASSERT_NE(old_id, 0u) << rule;

            window.open(dir / name);
            ASSERT_TRUE(state.status_message) << rule;
            EXPECT_TRUE(*state.document.source_image == old_picture) << rule;
            EXPECT_EQ(state.document.picture_serial, old_serial) << rule;
            EXPECT_EQ(window.display_id(), old_id) << rule;
            const RecordingTextureStore& store = window.frame.textures;
            EXPECT_EQ(store.textures.size(), 1u) << rule << ": the incoming texture is kept";
            EXPECT_TRUE(store.textures.at(old_id) == old_picture) << rule;
            EXPECT_FALSE(state.incoming.rows) << rule;
            EXPECT_EQ(store.bad_calls, 0) << rule;
        }
    }
}

}  // namespace
}  // namespace pixveil::test
