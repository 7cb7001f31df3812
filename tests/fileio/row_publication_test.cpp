// The rows an open publishes while it decodes: which files publish them (only those whose
// decoded rows are the picture as shown), that a successful open hands on the very buffer it
// published, that a failed one withdraws it, and that another thread copying the rows as they
// come ends with exactly the decoded picture.
#include "fileio/row_publication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "fileio/codec_test_pictures.h"
#include "fileio/image_codec.h"
#include "fileio/open_image.h"
#include "support/file_bytes.h"
#include "support/library_codecs.h"
#include "support/scratch_directory.h"

namespace pixveil {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::make_test_picture;
using testing::opaque;

Bytes encoded(const RgbaImage& picture, const char* extension) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(encode_image(picture, extension, out, error)) << error;
    return out;
}

Bytes fixture_bytes(const fs::path& relative) {
    const Bytes bytes = test::read_bytes(fs::path(PIXVEIL_FIXTURES_DIR) / relative);
    EXPECT_FALSE(bytes.empty()) << relative;
    return bytes;
}

Bytes orientation_fixture(const char* name) {
    return test::read_bytes(fs::path(PIXVEIL_TEST_SOURCE_DIR) / "fixtures" / "orientation" / name);
}

Bytes cut(Bytes bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// What the publication shows after the open: every row of the picture opened; nothing, as
// said at once to whoever waits for rows; or nothing, the open having failed.
enum class Seen { EveryRowOfTheResult, NothingPublished, Failed };

TEST(RowPublication, AnOpenPublishesOnlyRowsThatAreThePictureAsShown) {
    const RgbaImage photo = opaque(make_test_picture(160, 120, 3));
    const Bytes baseline = encoded(photo, "jpg");
    const Bytes png = encoded(make_test_picture(160, 120, 4), "png");
    const struct Case {
        const char* rule;
        const char* file;
        Bytes bytes;
        Seen seen;
    } cases[] = {
        {"a baseline JPEG, row by row", "photo.jpg", baseline, Seen::EveryRowOfTheResult},
        {"a progressive JPEG, in its output pass", "progressive.jpg",
         test::libjpeg_encode(photo, test::JpegScans::Progressive), Seen::EveryRowOfTheResult},
        {"a PNG of 8-bit rows", "rows.png", png, Seen::EveryRowOfTheResult},
        {"a PNG of 16-bit rows", "deep.png", fixture_bytes("pngsuite/basn2c16.png"),
         Seen::EveryRowOfTheResult},
        {"a tagged JPEG is turned after decoding", "turned.jpg",
         orientation_fixture("blocks_6.jpg"), Seen::NothingPublished},
        {"an untagged JPEG of the same set", "upright.jpg", orientation_fixture("blocks_1.jpg"),
         Seen::EveryRowOfTheResult},
        {"a PNG turned by its metadata", "turned.png", orientation_fixture("blocks_6.png"),
         Seen::NothingPublished},
        {"an interlaced PNG comes in passes", "interlaced.png",
         fixture_bytes("pngsuite/basi2c08.png"), Seen::NothingPublished},
        {"a format decoded whole", "photo.webp", encoded(photo, "webp"), Seen::NothingPublished},
        {"a JPEG cut in its scan fails after rows were published", "cut.jpg",
         cut(baseline, baseline.size() * 2 / 3), Seen::Failed},
        {"a PNG cut after its pixels fails after every row was published", "cut.png",
         cut(png, png.size() - 12), Seen::Failed},
    };
    const fs::path dir = test::scratch_directory();
    for (const Case& c : cases) {
        const fs::path path = dir / c.file;
        test::write_bytes(path, c.bytes);
        RowPublication rows;
        OpenResult result = read_picture_file(path, {}, &rows);
        const OpenedPicture* opened = std::get_if<OpenedPicture>(&result);
        bool read = false;
        rows.read([&](const RowPublication::Rows& published) {
            read = true;
            ASSERT_TRUE(opened) << c.rule;
            // The very buffer the picture is in, every row of it final.
            EXPECT_EQ(published.pixels, opened->picture.pixels.data()) << c.rule;
            EXPECT_EQ(published.width, opened->picture.width) << c.rule;
            EXPECT_EQ(published.height, opened->picture.height) << c.rule;
            EXPECT_EQ(published.final_rows, opened->picture.height) << c.rule;
        });
        switch (c.seen) {
            case Seen::EveryRowOfTheResult:
                EXPECT_TRUE(read) << c.rule;
                EXPECT_FALSE(rows.withdrawn()) << c.rule;
                break;
            case Seen::NothingPublished:
                EXPECT_TRUE(opened) << c.rule;
                EXPECT_FALSE(read) << c.rule;
                EXPECT_TRUE(rows.withdrawn()) << c.rule;
                break;
            case Seen::Failed:
                EXPECT_FALSE(opened) << c.rule;
                EXPECT_FALSE(read) << c.rule;
                EXPECT_TRUE(rows.withdrawn()) << c.rule;
                break;
        }
    }
}

// Copies the published rows as they come, on this thread, while `decode` runs on another.
// Returns the copy (rows never published stay 0) and checks that the count of final rows
// never goes down.
RgbaImage copy_while_decoding(uint32_t width, uint32_t height, RowPublication& rows,
                              const std::function<void()>& decode) {
    RgbaImage copy = make_blank_image(width, height);
    std::atomic<bool> done{false};
    std::thread decoder([&] {
        decode();
        done.store(true, std::memory_order_release);
    });
    uint32_t copied = 0;
    for (bool last = false; !last;) {
        last = done.load(std::memory_order_acquire);
        rows.read([&](const RowPublication::Rows& published) {
            EXPECT_GE(published.final_rows, copied);
            EXPECT_LE(published.final_rows, height);
            copy_rect(published.pixels + size_t(copied) * width * 4, size_t(width) * 4,
                      copy.pixels.data() + size_t(copied) * width * 4, size_t(width) * 4,
                      size_t(width) * 4, published.final_rows - copied);
            copied = std::max(copied, published.final_rows);
        });
        std::this_thread::yield();
    }
    decoder.join();
    return copy;
}

TEST(RowPublication, RowsCopiedAsTheyComeAreTheDecodedPicture) {
    // Large enough that the copying thread sees many partial counts.
    constexpr uint32_t kWidth = 1200, kHeight = 900;
    const RgbaImage photo = opaque(make_test_picture(kWidth, kHeight, 9));
    for (const char* extension : {"jpg", "png"}) {
        const Bytes file = encoded(photo, extension);
        RowPublication rows;
        std::optional<RgbaImage> decoded;
        const RgbaImage copy = copy_while_decoding(kWidth, kHeight, rows, [&] {
            std::string error;
            decoded = decode_image(file, extension, error, {}, &rows);
        });
        ASSERT_TRUE(decoded) << extension;
        EXPECT_TRUE(copy == *decoded) << extension << ": the copy differs from the picture";
    }
}

TEST(RowPublication, AFailingDecodeWithdrawsWhileAnotherThreadReads) {
    constexpr uint32_t kWidth = 1200, kHeight = 900;
    const Bytes file = encoded(opaque(make_test_picture(kWidth, kHeight, 5)), "jpg");
    const Bytes truncated = cut(file, file.size() / 2);
    RowPublication rows;
    std::optional<RgbaImage> decoded;
    copy_while_decoding(kWidth, kHeight, rows, [&] {
        std::string error;
        decoded = decode_image(truncated, "jpg", error, {}, &rows);
    });
    EXPECT_FALSE(decoded);
    EXPECT_TRUE(rows.withdrawn());
    EXPECT_FALSE(rows.read([](const RowPublication::Rows&) {}));
}

}  // namespace
}  // namespace pixveil
