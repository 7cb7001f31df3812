// Copy and paste of whole pictures through the clipboard interface.
#include "ui/clipboard_actions.h"

#include <optional>
#include <string>
#include <utility>

#include "editing/layers.h"
#include "fileio/image_codec.h"
#include "fileio/open_image.h"
#include "shell/app_state.h"
#include "shell/image_clipboard.h"

namespace pixveil {

namespace {

constexpr const char* kNoPicture = "画像が開かれていません";
constexpr const char* kCopied = "クリップボードにコピーしました";
constexpr const char* kCopyFailedPrefix = "クリップボードにコピーできませんでした: ";
constexpr const char* kNothingToPaste = "クリップボードに画像がありません";
constexpr const char* kPasteFailedPrefix = "クリップボードから貼り付けできませんでした: ";

// Widening to 64 bits before multiplying keeps huge sizes from wrapping: 65536 x 65536 x 4 is
// 2^34, which 32 bits would turn into 0. The buffer must match exactly, so a 2 x 3 picture needs
// 24 bytes.
bool well_formed(const RgbaImage& image) {
    return image.width > 0 && image.height > 0 &&
           uint64_t(image.width) * image.height * 4 <= kMaxDecodedBytes &&
           image.pixels.size() == size_t(image.width) * image.height * 4;
}

}  // namespace

void copy_picture_to_clipboard(AppState& state, ImageClipboard& clipboard) {
    if (!state.source_image) {
        state.status_message = kNoPicture;
        return;
    }
    // A missing edit layer is passed as null. The result is a separate image, so the document's
    // own pixels stay as they are.
    const RgbaImage composed =
        compose_layers(*state.source_image, state.edit_layer ? &*state.edit_layer : nullptr);
    std::string error;
    if (clipboard.write_image(composed, error)) {
        state.status_message = kCopied;
    } else {
        state.status_message = kCopyFailedPrefix + error;
    }
}

void paste_picture_from_clipboard(AppState& state, ImageClipboard& clipboard) {
    std::string error;
    std::optional<RgbaImage> picture = clipboard.read_image(error);
    if (!picture) {
        // An empty error is taken to mean that the clipboard holds no picture; any text is the
        // reason a read failed.
        state.status_message =
            error.empty() ? std::string(kNothingToPaste) : kPasteFailedPrefix + error;
        return;
    }
    if (!well_formed(*picture)) {
        state.status_message =
            std::string(kPasteFailedPrefix) + "the picture is empty or too large";
        return;
    }
    // File details are cleared only after this succeeds, so a refused paste leaves the open
    // picture with its name, path and chunks. The local picture is moved from here and must not be
    // read afterwards.
    if (!install_picture(state, std::move(*picture))) {
        state.status_message = std::string(kPasteFailedPrefix) + "not enough memory";
        return;
    }
    // A pasted picture has no file behind it: saving proposes the default name, and no
    // chunks of an earlier file are carried into it.
    state.file_path.reset();
    state.file_name.reset();
    state.metadata_chunks.clear();
}

}  // namespace pixveil
