// Running out of memory while opening or saving: in a child process whose address space is
// capped just above what it already uses, the real open and save run on the real codecs. The
// child must live through it (an allocation failure that escaped would end it with
// std::terminate), report the failure in the status line, and keep the picture, its edits
// and its history as they were.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "editing/history.h"
#include "editing/regions.h"
#include "fileio/image_codec.h"
#include "scripted_file_dialog.h"
#include "shell/app_state.h"
#include "shell/file_actions.h"
#include "support/scratch_directory.h"

namespace pixveil::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeCapped = false;  // the sanitizer reserves terabytes up front
#else
constexpr bool kAddressSpaceCanBeCapped = true;
#endif

constexpr size_t kMiB = size_t(1) << 20;

size_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * size_t(sysconf(_SC_PAGESIZE));
}

// Runs `check` in a child whose address space may grow by `headroom` bytes. The child's exit
// status: 0 when `check` held, 1 when it did not (it says why on stderr), 2 when an exception
// escaped, anything else when the child died.
int run_capped(size_t headroom, const std::function<bool()>& check) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const rlim_t cap = address_space_in_use() + headroom;
        const rlimit limit{cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        try {
            const bool held = check();
            std::fflush(nullptr);
            _exit(held ? 0 : 1);
        } catch (...) {
            // In the program this would reach std::terminate.
            std::fprintf(stderr, "an exception escaped\n");
            std::fflush(nullptr);
            _exit(2);
        }
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

RgbaImage noisy_picture(uint32_t width, uint32_t height) {
    RgbaImage image = make_blank_image(width, height);
    uint32_t seed = 12345;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        image.pixels[i] = (i % 4 == 3) ? 255 : uint8_t(seed >> 24);
    }
    return image;
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> encoded(const RgbaImage& image, const char* extension) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(encode_image(image, extension, bytes, error)) << extension << ": " << error;
    return bytes;
}

// What must not change when an open or a save fails.
struct Kept {
    RgbaImage source;
    RgbaImage layer;
    size_t history_size;
    uint64_t history_index;
    std::optional<std::string> file_name;

    explicit Kept(const AppState& state)
        : source(*state.document.source_image),
          layer(state.document.edit_layer->to_image()),
          history_size(state.document.history.size()),
          history_index(state.document.history_index),
          file_name(state.file.file_name) {}

    // Everything, or everything but the file name, which a successful save changes.
    bool still(const AppState& state, bool file_name_too = true) const {
        const Document& doc = state.document;
        const bool same = doc.source_image && *doc.source_image == source && doc.edit_layer &&
                          doc.edit_layer->to_image() == layer &&
                          doc.history.size() == history_size &&
                          doc.history_index == history_index &&
                          (!file_name_too || state.file.file_name == file_name);
        if (!same) std::fprintf(stderr, "the picture, its edits or its history changed\n");
        return same;
    }
};

bool starts_with(const std::optional<std::string>& text, const std::string& prefix) {
    const bool ok = text && text->rfind(prefix, 0) == 0;
    if (!ok) std::fprintf(stderr, "status line: \"%s\"\n", text ? text->c_str() : "(none)");
    return ok;
}

// A picture with one brush stroke in its history, opened from `file`.
void open_with_an_edit(AppState& state, const std::filesystem::path& file) {
    open_image_file(state, file);
    ASSERT_TRUE(state.document.has_picture()) << state.status_message.value_or("");
    apply_brush_dab(state.document, {20, 20}, 30, 12);
    push_history(state.document);
}

class OutOfMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!kAddressSpaceCanBeCapped) GTEST_SKIP() << "the address space cannot be capped here";
        dir = scratch_directory();
    }

    std::filesystem::path dir;
};

TEST_F(OutOfMemory, OpeningAHugePictureReportsItAndKeepsTheEditedOne) {
    // 8000 x 8000 pixels: 256 MB decoded, a small file (one colour).
    const std::filesystem::path huge = dir / "huge.png";
    {
        RgbaImage blank = make_blank_image(8000, 8000);
        write_file(huge, encoded(blank, "png"));
    }
    const std::filesystem::path small = dir / "small.png";
    write_file(small, encoded(noisy_picture(64, 48), "png"));

    AppState state;
    open_with_an_edit(state, small);
    const Kept kept(state);
    const int status = run_capped(64 * kMiB, [&] {
        open_image_file(state, huge);
        return starts_with(state.status_message,
                           "画像を開けませんでした: not enough memory to open the picture") &&
               kept.still(state);
    });
    EXPECT_EQ(status, 0);
}

TEST_F(OutOfMemory, OpeningUnderAnyCapFailsCleanlyOrSucceeds) {
    // Every codec's decoder, at caps from below its first buffer to plenty.
    const RgbaImage picture = noisy_picture(1200, 900);
    const std::filesystem::path small = dir / "start.png";
    write_file(small, encoded(noisy_picture(64, 48), "png"));
    for (const char* extension : {"png", "jpg", "webp", "tiff", "bmp", "tga", "qoi", "pam"}) {
        const std::filesystem::path file = dir / (std::string("picture.") + extension);
        write_file(file, encoded(picture, extension));
        for (const size_t headroom : {1 * kMiB, 3 * kMiB, 5 * kMiB, 8 * kMiB, 256 * kMiB}) {
            AppState state;
            open_with_an_edit(state, small);
            const Kept kept(state);
            const int status = run_capped(headroom, [&] {
                open_image_file(state, file);
                if (state.document.source_image->width == picture.width) return true;  // fitted
                return starts_with(state.status_message, "画像を開けませんでした: ") &&
                       kept.still(state);
            });
            EXPECT_EQ(status, 0) << extension << " with " << headroom / kMiB << " MiB";
        }
    }
}

TEST_F(OutOfMemory, SavingUnderAnyCapFailsCleanlyOrWritesTheWholeFile) {
    const std::filesystem::path start = dir / "edited.png";
    write_file(start, encoded(noisy_picture(1500, 1000), "png"));
    const std::vector<uint8_t> original = {'o', 'r', 'i', 'g', 'i', 'n', 'a', 'l'};
    for (const char* extension : {"png", "jpg", "webp", "tiff", "bmp"}) {
        for (const size_t headroom : {2 * kMiB, 8 * kMiB, 16 * kMiB, 32 * kMiB, 256 * kMiB}) {
            const std::filesystem::path target = dir / (std::string("saved.") + extension);
            write_file(target, original);
            AppState state;
            open_with_an_edit(state, start);
            ScriptedFileDialog dialogs;
            dialogs.save_answers.push_back(target);
            const Kept kept(state);
            const int status = run_capped(headroom, [&] {
                save_image(state, dialogs);
                if (state.status_message->rfind("保存しました: ", 0) == 0) {
                    return kept.still(state, false);
                }
                // The smallest cap leaves no room for the composed picture itself.
                if (headroom == 2 * kMiB &&
                    state.status_message !=
                        "保存に失敗しました: not enough memory to save the picture") {
                    return false;
                }
                std::ifstream in(target, std::ios::binary);
                const std::vector<uint8_t> now{std::istreambuf_iterator<char>(in), {}};
                if (now != original) std::fprintf(stderr, "the file was changed\n");
                return starts_with(state.status_message, "保存に失敗しました: ") &&
                       kept.still(state) && now == original;
            });
            EXPECT_EQ(status, 0) << extension << " with " << headroom / kMiB << " MiB";
        }
    }
}

}  // namespace
}  // namespace pixveil::test
