// The application's file and clipboard actions. The editing core and the file layer report
// what happened as values; the status line's texts are made here, from interface_texts.h.
#include "shell/file_actions.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "editing/layers.h"
#include "fileio/escaped_text.h"
#include "fileio/image_codec.h"
#include "fileio/open_image.h"
#include "fileio/path_text.h"
#include "fileio/png_codec.h"
#include "fileio/progress_sink.h"
#include "fileio/save_image.h"
#include "fileio/saved_pixels.h"
#include "ui/incoming_texture.h"
#include "ui/interface_texts.h"

namespace pixveil {

namespace {

// The diagnostic line of a failed open on the standard error stream.
constexpr std::string_view kStderrOpenFailedPrefix = "Error loading image: ";

void report_open_failure(AppState& state, const std::string& description) {
    state.status_message = text::kOpenFailedPrefix + description;
    // The description's outside parts are escaped where they entered it; escaping the whole
    // again changes nothing of those and keeps anything missed off the terminal.
    std::fprintf(stderr, "%.*s%s\n", int(kStderrOpenFailedPrefix.size()),
                 kStderrOpenFailedPrefix.data(), escaped_text(description).c_str());
    std::fflush(stderr);
}

// What the file layer reports, shown as the task's progress bar.
ProgressCallback progress_of(TaskControl& control) {
    return [&control](float fraction) { control.report_progress(fraction); };
}

// Runs the task's work to its end and applies its outcome: the plain forms of the actions.
void finish_task_now(AppState& state) {
    state.tasks.wait();
    state.tasks.apply_finished();
}

// The outcome of a decode, kept for the frame that applies it.
void apply_open_result(AppState& state, const std::filesystem::path& path, OpenResult& result) {
    if (const OpenFailure* failure = std::get_if<OpenFailure>(&result)) {
        report_open_failure(state, failure->out_of_memory
                                       ? std::string(text::kNotEnoughMemoryToOpen)
                                       : failure->description);
        return;
    }
    OpenedPicture& opened = std::get<OpenedPicture>(result);
    // Running out of memory for the blank layer is reported like any other failed open and
    // leaves the old picture alone.
    if (!install_picture(state, std::move(opened.picture))) {
        report_open_failure(state, text::kNotEnoughMemoryToOpen);
        return;
    }
    state.file.file_path = path_text(path);
    state.file.file_name = file_name_text(path);
    state.file.metadata = std::move(opened.metadata);
    state.file.original_jpeg = std::move(opened.original_jpeg);
    state.file.original_jpeg_picture = state.document.picture_serial;
}

void apply_save_result(AppState& state, uint64_t saved_generation, const SaveResult& result) {
    if (const SaveFailure* failure = std::get_if<SaveFailure>(&result)) {
        state.status_message = text::kSaveFailedPrefix +
                               (failure->out_of_memory ? std::string(text::kNotEnoughMemoryToSave)
                                                       : failure->description);
        return;
    }
    const SavedPicture& saved = std::get<SavedPicture>(result);
    state.file.file_name = file_name_text(saved.path);
    state.file.file_path = path_text(saved.path);
    const char* prefix = text::kSavedPrefix;
    if (saved.write == FileWrite::WrittenInPlace) prefix = text::kSavedInPlacePrefix;
    if (saved.write == FileWrite::LinkedFileWrittenInPlace) {
        prefix = text::kSavedIntoLinkedFilePrefix;
    }
    state.status_message = prefix + escaped_path(saved.path);
    if (saved.jpeg_kept) *state.status_message += text::kSavedJpegKeptSuffix;
    if (saved.metadata_removed) *state.status_message += text::kMetadataRemovedSuffix;
    mark_saved(state.document, saved_generation);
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
    options.selected_filter = filter_for_name(options.filters, options.default_name);
    return options;
}

// A copy's progress: composing the picture, then encoding it as PNG.
constexpr float kCopyComposeShare = 0.2f;

bool well_formed(const RgbaImage& image) {
    return image.width > 0 && image.height > 0 &&
           uint64_t(image.width) * image.height * 4 <= kMaxDecodedBytes &&
           image.pixels.size() == size_t(image.width) * image.height * 4;
}

}  // namespace

// ---- Opening

void start_open_image(AppState& state, FileDialog& dialogs) {
    const std::optional<std::filesystem::path> chosen = dialogs.pick_file_to_open();
    if (!chosen) return;  // cancelled: nothing changes, an earlier message stays
    start_open_image_file(state, *chosen);
}

void open_image(AppState& state, FileDialog& dialogs) {
    start_open_image(state, dialogs);
    finish_task_now(state);
}

void start_open_image_file(AppState& state, const std::filesystem::path& path, std::string note) {
    // The frames drawn meanwhile upload the rows the decoder finishes (frame_update.cpp).
    std::shared_ptr<RowPublication> rows = expect_incoming_picture(state.incoming);
    state.tasks.start(
        text::kOpening, [&state, path, note, rows](TaskControl& control) -> TaskFinish {
            // Decoding touches nothing of the state; the frame after it installs the picture.
            auto result = std::make_shared<OpenResult>();
            *result = read_picture_file(path, progress_of(control), rows.get());
            try {
                return [&state, path, note, result] {
                    apply_open_result(state, path, *result);
                    if (note.empty()) return;
                    // After the open, which clears the line on success or sets its error: both
                    // stay.
                    state.status_message =
                        state.status_message ? *state.status_message + " / " + note : note;
                };
            } catch (...) {
                // The picture is freed here, on the worker: no frame may read its rows any more.
                rows->withdraw();
                throw;
            }
        });
}

void open_image_file(AppState& state, const std::filesystem::path& path) {
    start_open_image_file(state, path);
    finish_task_now(state);
}

bool install_picture(AppState& state, RgbaImage picture) {
    // The old picture is kept aside, to be freed after this frame (replaced_picture).
    std::optional<RgbaImage> old_picture;
    old_picture.swap(state.document.source_image);
    if (!open_picture(state.document, std::move(picture))) {
        state.document.source_image.swap(old_picture);  // nothing else changed
        drop_incoming_texture(state.incoming);
        return false;
    }
    state.replaced_picture = std::move(old_picture);
    // The size ranges follow the picture; sizes chosen for a larger one come down.
    clamp_tool_sizes(state.tools, tool_size_bounds(state.document));
    // The texture filled while the picture was decoded, if there is one; otherwise the canvas
    // builds a texture of the new picture in its next frame.
    std::optional<TextureHandle> incoming =
        take_incoming_texture(state.incoming, *state.document.source_image);
    if (incoming) {
        adopt_display_texture(state.display, state.document, std::move(*incoming));
    } else {
        state.display.display_texture.reset();
    }
    // The new picture starts fitted, to the canvas the old one was shown in.
    const Vec2f canvas_size = state.view.canvas_size;
    state.view = ViewState{};
    state.view.canvas_size = canvas_size;
    state.gesture.progress = std::monostate{};
    // Suggestions and a search belong to the old picture.
    state.detection.suggestions.clear();
    state.detection.job.cancel();
    state.status_message.reset();
    return true;
}

// ---- Saving

void start_save_image(AppState& state, FileDialog& dialogs) {
    if (!state.document.has_picture()) {
        state.status_message = text::kNoPicture;
        return;
    }
    const std::optional<std::filesystem::path> chosen =
        dialogs.pick_file_to_save(save_dialog_options(state.file));
    if (!chosen) return;  // cancelled: nothing changes and nothing is reported

    // The work reads the layers while the window goes on drawing them; nothing changes them
    // until its outcome is applied, as no input acts on the picture while a task is busy.
    const Document& doc = state.document;
    const uint64_t generation = doc.edit_generation;
    const OriginalJpeg original =
        state.file.original_jpeg_picture == doc.picture_serial ? state.file.original_jpeg : nullptr;
    state.tasks.start(
        text::kSaving,
        [&state, &doc, metadata = state.file.metadata, original, path = *chosen, generation,
         choice = state.keep_metadata ? MetadataChoice::Kept : MetadataChoice::Essential](
            TaskControl& control) -> TaskFinish {
            auto result = std::make_shared<SaveResult>(
                save_picture(doc, metadata, choice, path, progress_of(control), original));
            return [&state, generation, result] { apply_save_result(state, generation, *result); };
        });
}

void save_image(AppState& state, FileDialog& dialogs) {
    start_save_image(state, dialogs);
    finish_task_now(state);
}

// ---- The clipboard

void start_copy_picture_to_clipboard(AppState& state, ImageClipboard& clipboard) {
    const Document& doc = state.document;
    if (!doc.source_image) {
        state.status_message = text::kNoPicture;
        return;
    }
    // Composed and encoded on the worker; the frame only hands the bytes to the clipboard
    // (GTK, main thread only), which serves them as they are.
    state.tasks.start(
        text::kCopying, [&state, &doc, &clipboard](TaskControl& control) -> TaskFinish {
            ProgressSink sink(progress_of(control));
            auto png = std::make_shared<std::vector<uint8_t>>();
            std::string error;
            try {
                // Settled like a saved PNG: no colour from under transparency leaves the
                // program, whichever program pastes it.
                const RgbaImage composed = pixels_for_encoder(
                    doc.has_picture() ? compose_layers(*doc.source_image, *doc.edit_layer)
                                      : compose_layers(*doc.source_image, nullptr),
                    AlphaChannel::Kept);
                sink.report(kCopyComposeShare);
                if (!encode_png(composed, *png, error,
                                ProgressSpan(sink, kCopyComposeShare, 1.0f))) {
                    png.reset();
                }
            } catch (const std::bad_alloc&) {
                png.reset();
                error = "not enough memory";
            }
            sink.finish();
            return [&state, &clipboard, png, error]() mutable {
                if (png && clipboard.write_png(std::move(*png), error)) {
                    state.status_message = text::kCopied;
                } else {
                    state.status_message = text::kCopyFailedPrefix + error;
                }
            };
        });
}

void copy_picture_to_clipboard(AppState& state, ImageClipboard& clipboard) {
    start_copy_picture_to_clipboard(state, clipboard);
    finish_task_now(state);
}

void start_paste_from_clipboard(AppState& state, ImageClipboard& clipboard, PasteReady ready) {
    // Busy from here on, so nothing acts on the picture while the clipboard is asked; its
    // answer may come at once or from a later pumping of GTK's events, on the main thread.
    state.tasks.start_waiting(text::kPasting);
    clipboard.request_image([&state, ready = std::move(ready)](ClipboardImageData data) {
        if (!state.tasks.waiting()) return;  // the program is shutting down its work
        auto answer = std::make_shared<ClipboardImageData>(std::move(data));
        state.tasks.continue_with([&state, ready, answer](TaskControl& control) -> TaskFinish {
            // Decoded here, on the worker, by the program's own codecs and size limits.
            std::optional<RgbaImage> picture = std::move(answer->pixels);
            std::string error = std::move(answer->error);
            const bool nothing = !picture && error.empty() && answer->encoded.empty();
            if (!picture && error.empty() && !nothing) {
                try {
                    ProgressSink sink(progress_of(control));
                    picture =
                        decode_image(answer->encoded, answer->extension, error, ProgressSpan(sink));
                    sink.finish();
                } catch (const std::bad_alloc&) {
                    picture.reset();
                    error = "not enough memory";
                }
                answer->encoded = {};
                if (!picture && error.empty()) error = "the picture could not be read";
            }
            if (picture && !well_formed(*picture)) {
                picture.reset();
                error = "the picture is empty or too large";
            }
            auto result = std::make_shared<std::optional<RgbaImage>>(std::move(picture));
            return [&state, ready, result, nothing, error] {
                if (*result) {
                    ready(std::move(**result));
                } else {
                    state.status_message = nothing ? std::string(text::kNothingToPaste)
                                                   : text::kPasteFailedPrefix + error;
                }
            };
        });
    });
}

void install_pasted_picture(AppState& state, RgbaImage picture) {
    if (!install_picture(state, std::move(picture))) {
        state.status_message = std::string(text::kPasteFailedPrefix) + "not enough memory";
        return;
    }
    state.file = CurrentFile{};
}

}  // namespace pixveil
