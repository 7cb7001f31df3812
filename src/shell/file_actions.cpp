// The application's file and clipboard actions. The editing core and the file layer report
// what happened as values; the status line's texts are made here, from interface_texts.h.
#include "shell/file_actions.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "editing/layers.h"
#include "fileio/image_codec.h"
#include "fileio/open_image.h"
#include "fileio/path_text.h"
#include "fileio/save_image.h"
#include "ui/interface_texts.h"

namespace pixveil {

namespace {

// The diagnostic line of a failed open on the standard error stream.
constexpr std::string_view kStderrOpenFailedPrefix = "Error loading image: ";

void report_open_failure(AppState& state, const std::string& description) {
    state.status_message = text::kOpenFailedPrefix + description;
    std::fprintf(stderr, "%.*s%s\n", int(kStderrOpenFailedPrefix.size()),
                 kStderrOpenFailedPrefix.data(), description.c_str());
    std::fflush(stderr);
}

std::string out_of_memory_description(uint32_t width, uint32_t height) {
    return "not enough memory for a picture of " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels";
}

SaveDialogOptions save_dialog_options(const CurrentFile& file) {
    SaveDialogOptions options;
    options.filters = {{text::kJpgFilter, "jpg"},
                       {text::kJpegFilter, "jpeg"},
                       {text::kPngFilter, "png"},
                       {text::kWebpFilter, "webp"}};
    // The stored name is offered exactly as it is, untrimmed, unless it is blank.
    const bool usable_name = file.file_name && has_visible_character(*file.file_name);
    options.default_name = usable_name ? *file.file_name : std::string(text::kDefaultSaveName);
    if (file.file_path) {
        std::string parent = parent_directory_text(*file.file_path);
        if (!parent.empty()) options.start_directory = std::filesystem::path(std::move(parent));
    }
    return options;
}

bool well_formed(const RgbaImage& image) {
    return image.width > 0 && image.height > 0 &&
           uint64_t(image.width) * image.height * 4 <= kMaxDecodedBytes &&
           image.pixels.size() == size_t(image.width) * image.height * 4;
}

}  // namespace

// ---- Opening

void open_image(AppState& state, FileDialog& dialogs) {
    const std::optional<std::filesystem::path> chosen = dialogs.pick_file_to_open();
    if (!chosen) return;  // cancelled: nothing changes, an earlier message stays
    open_image_file(state, *chosen);
}

void open_image_file(AppState& state, const std::filesystem::path& path) {
    OpenResult result = read_picture_file(path);
    if (const OpenFailure* failure = std::get_if<OpenFailure>(&result)) {
        report_open_failure(state, failure->description);
        return;
    }
    OpenedPicture& opened = std::get<OpenedPicture>(result);
    const uint32_t width = opened.picture.width;
    const uint32_t height = opened.picture.height;
    // Running out of memory for the blank layer is reported like any other failed open and
    // leaves the old picture alone.
    if (!install_picture(state, std::move(opened.picture))) {
        report_open_failure(state, out_of_memory_description(width, height));
        return;
    }
    state.file.file_path = path_text(path);
    state.file.file_name = file_name_text(path);
    state.file.metadata_chunks = std::move(opened.metadata_chunks);
}

bool install_picture(AppState& state, RgbaImage picture) {
    if (!open_picture(state.document, std::move(picture))) return false;
    // The canvas builds a texture of the new picture in its next frame.
    state.display.display_texture.reset();
    state.view = ViewState{};
    state.gesture.progress = std::monostate{};
    state.status_message.reset();
    return true;
}

// ---- Saving

void save_image(AppState& state, FileDialog& dialogs) {
    if (!state.document.has_picture()) {
        state.status_message = text::kNoPicture;
        return;
    }
    const std::optional<std::filesystem::path> chosen =
        dialogs.pick_file_to_save(save_dialog_options(state.file));
    if (!chosen) return;  // cancelled: nothing changes and nothing is reported

    const SaveResult result = save_picture(state.document, state.file.metadata_chunks, *chosen);
    if (const SaveFailure* failure = std::get_if<SaveFailure>(&result)) {
        state.status_message = text::kSaveFailedPrefix + failure->description;
        return;
    }
    const std::filesystem::path& path = std::get<SavedPicture>(result).path;
    state.file.file_name = file_name_text(path);
    state.file.file_path = path_text(path);
    state.status_message = text::kSavedPrefix + path_text(path);
}

// ---- The clipboard

void copy_picture_to_clipboard(AppState& state, ImageClipboard& clipboard) {
    const Document& doc = state.document;
    if (!doc.source_image) {
        state.status_message = text::kNoPicture;
        return;
    }
    const RgbaImage composed =
        doc.has_picture() ? compose_layers(*doc.source_image, *doc.edit_layer) : *doc.source_image;
    std::string error;
    if (clipboard.write_image(composed, error)) {
        state.status_message = text::kCopied;
    } else {
        state.status_message = text::kCopyFailedPrefix + error;
    }
}

void paste_picture_from_clipboard(AppState& state, ImageClipboard& clipboard) {
    std::string error;
    std::optional<RgbaImage> picture = clipboard.read_image(error);
    if (!picture) {
        state.status_message =
            error.empty() ? std::string(text::kNothingToPaste) : text::kPasteFailedPrefix + error;
        return;
    }
    if (!well_formed(*picture)) {
        state.status_message =
            std::string(text::kPasteFailedPrefix) + "the picture is empty or too large";
        return;
    }
    if (!install_picture(state, std::move(*picture))) {
        state.status_message = std::string(text::kPasteFailedPrefix) + "not enough memory";
        return;
    }
    state.file = CurrentFile{};
}

}  // namespace pixveil
