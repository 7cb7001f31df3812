// Opening a picture: the dialog, reading and decoding the file, and installing the picture as
// the one being edited, with a blank edit layer, a fresh history and a reset view.
#include "fileio/open_image.h"

#include <cassert>
#include <cstdio>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "editing/history.h"
#include "editing/rgba_image.h"
#include "editing/tool_size_bounds.h"
#include "fileio/exif_orientation.h"
#include "fileio/file_dialog.h"
#include "fileio/image_codec.h"
#include "fileio/path_text.h"
#include "fileio/png_metadata.h"
#include "fileio/png_orientation.h"
#include "fileio/read_file.h"
#include "shell/app_state.h"

namespace pixveil {

namespace {

constexpr std::string_view kOpenFailedPrefix = "画像を開けませんでした: ";
constexpr std::string_view kStderrPrefix = "Error loading image: ";

void report_open_failure(AppState& state, const std::string& description) {
    state.status_message = std::string(kOpenFailedPrefix) + description;
    std::fprintf(stderr, "%.*s%s\n", int(kStderrPrefix.size()), kStderrPrefix.data(),
                 description.c_str());
    std::fflush(stderr);
}

// The decoded picture as it should be shown. Every transformation that depends on the file's
// own description of the picture (its orientation tag, say) belongs here, between decoding
// and installing.
// A PNG file's orientation may also stand in its text chunks, which the metadata capture has
// already taken apart.
RgbaImage upright_picture(RgbaImage decoded, std::span<const uint8_t> file,
                          std::string_view extension,
                          const std::vector<std::vector<uint8_t>>& metadata_chunks) {
    const bool png = extension.size() == 3 && (extension[0] | 0x20) == 'p' &&
                     (extension[1] | 0x20) == 'n' && (extension[2] | 0x20) == 'g';
    const int orientation =
        png ? png_metadata_orientation(metadata_chunks) : find_exif_orientation(file, extension);
    return apply_exif_orientation(std::move(decoded), orientation);
}

}  // namespace

void open_image(AppState& state, FileDialog& dialogs) {
    const std::optional<std::filesystem::path> chosen = dialogs.pick_file_to_open();
    if (!chosen) return;  // cancelled: nothing changes, an earlier message stays
    open_image_file(state, *chosen);
}

std::optional<LoadedPicture> load_picture_file(const std::filesystem::path& path,
                                               std::string& error) {
    // The file is read once and the same bytes serve the decoder and the metadata capture, so
    // the two always describe the same file. The whole content is dropped once both are done.
    std::optional<std::vector<uint8_t>> file = read_whole_file(path, error);
    if (!file) return std::nullopt;
    const std::string extension = path_extension(path).value_or("");
    std::optional<RgbaImage> decoded = decode_image(*file, extension, error);
    if (!decoded) return std::nullopt;
    LoadedPicture loaded;
    loaded.metadata_chunks = capture_png_metadata(*file);
    loaded.picture = upright_picture(std::move(*decoded), *file, extension, loaded.metadata_chunks);
    return loaded;
}

void open_image_file(AppState& state, const std::filesystem::path& path) {
    std::string error;
    std::optional<LoadedPicture> loaded = load_picture_file(path, error);
    if (!loaded) {
        report_open_failure(state, error);
        return;
    }
    const uint32_t width = loaded->picture.width;
    const uint32_t height = loaded->picture.height;
    // Running out of memory for the blank layer is reported like any other failed open and
    // leaves the old picture alone.
    if (!install_picture(state, std::move(loaded->picture))) {
        report_open_failure(state, "not enough memory for a picture of " + std::to_string(width) +
                                       " x " + std::to_string(height) + " pixels");
        return;
    }
    state.file_path = path_text(path);
    state.file_name = file_name_text(path);
    state.metadata_chunks = std::move(loaded->metadata_chunks);
}

bool install_picture(AppState& state, RgbaImage picture) {
    assert(picture.pixels.size() == size_t(picture.width) * picture.height * 4 &&
           "a picture holds four bytes for each of its pixels");
    const uint32_t width = picture.width;
    const uint32_t height = picture.height;

    // The one large allocation of its own, made before anything changes.
    std::optional<RgbaImage> blank_layer;
    try {
        blank_layer = make_blank_image(width, height);
    } catch (const std::bad_alloc&) {
        return false;
    }

    state.source_image = std::move(picture);
    state.edit_layer = std::move(blank_layer);
    reset_history(state, width, height);
    // The size ranges follow the picture; sizes chosen for a larger one come down.
    clamp_tool_sizes(state);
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
    return true;
}

}  // namespace pixveil
