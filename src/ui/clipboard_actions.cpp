// Copy and paste of whole pictures through the clipboard interface.
#include "ui/clipboard_actions.h"

#include <new>
#include <optional>
#include <string>
#include <utility>

#include "editing/history.h"
#include "editing/layers.h"
#include "fileio/image_codec.h"
#include "shell/app_state.h"
#include "shell/image_clipboard.h"

namespace pixveil {

namespace {

constexpr const char* kNoPicture = "画像が開かれていません";
constexpr const char* kCopied = "クリップボードにコピーしました";
constexpr const char* kCopyFailedPrefix = "クリップボードにコピーできませんでした: ";
constexpr const char* kNothingToPaste = "クリップボードに画像がありません";
constexpr const char* kPasteFailedPrefix = "クリップボードから貼り付けできませんでした: ";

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
        state.status_message =
            error.empty() ? std::string(kNothingToPaste) : kPasteFailedPrefix + error;
        return;
    }
    if (!well_formed(*picture)) {
        state.status_message =
            std::string(kPasteFailedPrefix) + "the picture is empty or too large";
        return;
    }
    const uint32_t width = picture->width;
    const uint32_t height = picture->height;
    // The one large allocation, made before anything changes, as an open does.
    std::optional<RgbaImage> blank_layer;
    try {
        blank_layer = make_blank_image(width, height);
    } catch (const std::bad_alloc&) {
        state.status_message = std::string(kPasteFailedPrefix) + "not enough memory";
        return;
    }

    // The same changes as a successful open, with no file behind the picture.
    state.source_image = std::move(picture);
    state.edit_layer = std::move(blank_layer);
    state.file_path.reset();
    state.file_name.reset();
    state.metadata_chunks.clear();
    reset_history(state, width, height);
    state.zoom = 1.0f;
    state.last_zoom = 1.0f;
    state.edit_generation += 1;
    state.display_texture.reset();
    state.rect_start.reset();
    state.rect_end.reset();
    state.last_brush_point.reset();
    state.free_select_points.clear();
    state.scroll_offset = Vec2f{0.0f, 0.0f};
    state.status_message.reset();
}

}  // namespace pixveil
