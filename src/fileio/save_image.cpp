// Saving the composed picture to the file named in the save dialog, in the format of its
// extension, with the opened PNG file's metadata chunks carried into PNG output.
#include "fileio/save_image.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editing/layers.h"
#include "fileio/atomic_file.h"
#include "fileio/file_dialog.h"
#include "fileio/image_codec.h"
#include "fileio/path_text.h"
#include "fileio/png_metadata.h"
#include "fileio/saved_pixels.h"
#include "fileio/saved_png_chunks.h"
#include "shell/app_state.h"

namespace pixveil {

namespace {

constexpr std::string_view kNoPictureMessage = "画像が開かれていません";
constexpr std::string_view kSaveFailedPrefix = "保存に失敗しました: ";
constexpr std::string_view kSavedPrefix = "保存しました: ";
// The folder forbade writing a new file beside the old one, so the old file was overwritten
// where it is: done, but without the protection of an atomic replacement.
constexpr std::string_view kSavedInPlacePrefix =
    "保存しました (フォルダに書き込めないため、ファイルに直接上書きしました): ";
constexpr std::string_view kDefaultFileName = "mosaic.png";
constexpr std::string_view kDefaultExtension = ".png";

std::vector<FileFilter> save_filters() {
    return {{"JPG 画像", "jpg"}, {"JPEG 画像", "jpeg"}, {"PNG 画像", "png"}, {"WebP 画像", "webp"}};
}

SaveDialogOptions save_dialog_options(const AppState& state) {
    SaveDialogOptions options;
    options.filters = save_filters();
    // The stored name is offered exactly as it is, untrimmed, unless it is blank.
    const bool usable_name = state.file_name && has_visible_character(*state.file_name);
    options.default_name = usable_name ? *state.file_name : std::string(kDefaultFileName);
    if (state.file_path) {
        std::string parent = parent_directory_text(*state.file_path);
        if (!parent.empty()) options.start_directory = std::filesystem::path(std::move(parent));
    }
    options.selected_filter = filter_for_name(options.filters, options.default_name);
    return options;
}

// The extension lower-cased for choosing the output path, or nothing when it is not valid
// Unicode. ASCII lower-casing gives the same matches as full Unicode lower-casing here: no
// character outside ASCII lower-cases to any of the letters of "jpg", "jpeg" or "png".
std::optional<std::string> comparable_extension(const std::string& extension) {
    if (!is_valid_utf8(extension)) return std::nullopt;
    std::string lower = extension;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return lower;
}

// The bytes of the file to write, or nothing with `error` set.
std::optional<std::vector<uint8_t>> encode_for_path(const AppState& state,
                                                    const RgbaImage& composed,
                                                    const std::string& extension,
                                                    std::string& error) {
    const std::optional<std::string> lower = comparable_extension(extension);
    std::vector<uint8_t> bytes;
    if (lower == "png" && !state.metadata_chunks.empty()) {
        if (encode_image(composed, "png", bytes, error)) {
            return insert_png_metadata(std::move(bytes),
                                       chunks_for_saved_png(state.metadata_chunks));
        }
        // The plain save by extension would run the same encoder again and fail the same
        // way, so its error is the one reported.
        return std::nullopt;
    }
    // Formats without alpha (JPEG, PPM, PGM, PBM) drop the alpha byte inside the encoder, over
    // pixels already composed over white; everything else is written from the RGBA picture by
    // whatever format the extension names, or fails as unknown.
    if (!encode_image(composed, extension, bytes, error)) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::vector<uint8_t>> encode_for_saving(const AppState& state,
                                                      const std::string& extension,
                                                      std::string& error) {
    // What the user could not see (colour under alpha 0, or under partial alpha in a format
    // that drops it) is settled here, so that no encoder, of the program or the batch tool,
    // writes it.
    const RgbaImage composed = pixels_for_encoder(
        compose_layers(*state.source_image, &*state.edit_layer), encoder_alpha_channel(extension));
    return encode_for_path(state, composed, extension, error);
}

void save_image(AppState& state, FileDialog& dialogs) {
    if (!state.source_image || !state.edit_layer) {
        state.status_message = std::string(kNoPictureMessage);
        return;
    }
    const std::optional<std::filesystem::path> chosen =
        dialogs.pick_file_to_save(save_dialog_options(state));
    if (!chosen) return;  // cancelled: nothing changes and nothing is reported

    std::filesystem::path path = *chosen;
    if (!path_extension(path)) path += std::string(kDefaultExtension);
    const std::string extension = path_extension(path).value_or("");

    std::string error;
    const std::optional<std::vector<uint8_t>> bytes = encode_for_saving(state, extension, error);
    const std::optional<FileWrite> written =
        bytes ? write_file_atomically(path, *bytes, error) : std::nullopt;
    if (!written) {
        state.status_message = std::string(kSaveFailedPrefix) + error;
        return;
    }

    state.file_name = file_name_text(path);
    state.file_path = path_text(path);
    const std::string_view prefix =
        *written == FileWrite::WrittenInPlace ? kSavedInPlacePrefix : kSavedPrefix;
    state.status_message = std::string(prefix) + path_text(path);
}

}  // namespace pixveil
