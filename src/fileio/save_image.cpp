// Saving a document to a file: compose, settle what no file may show, encode by extension,
// write atomically.
#include "fileio/save_image.h"

#include <cassert>
#include <new>
#include <optional>

#include "editing/layers.h"
#include "fileio/image_codec.h"
#include "fileio/path_text.h"
#include "fileio/save_encoding.h"
#include "fileio/saved_pixels.h"

namespace pixveil {

namespace {

constexpr std::string_view kDefaultExtension = ".png";

// Encoding ends at this share of a save's progress; writing the file takes the rest.
constexpr float kEncodedAt = 0.97f;

// The share of composing the picture in composing and encoding it, so that the bar moves
// evenly: at 24 megapixels composing takes about 0.1 s, JPEG encoding about as long, PNG
// encoding on every core twice as long, the other encoders ten times as long and more.
float composing_share(const std::string& extension) {
    std::string lower = extension;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    if (lower == "jpg" || lower == "jpeg") return 0.5f;
    if (lower == "png") return 0.3f;
    return 0.08f;
}

}  // namespace

std::filesystem::path path_to_save(std::filesystem::path chosen) {
    if (!path_extension(chosen)) chosen += std::string(kDefaultExtension);
    return chosen;
}

std::optional<std::vector<uint8_t>> encode_document_for_saving(
    const Document& doc, const std::vector<std::vector<uint8_t>>& metadata_chunks,
    const std::string& extension, std::string& error, ProgressSpan progress) {
    assert(doc.has_picture() && "only a document with a picture is saved");
    const RgbaImage composed = pixels_for_encoder(
        compose_layers(*doc.source_image, &*doc.edit_layer), encoder_alpha_channel(extension));
    const float composed_at = composing_share(extension);
    progress.report(composed_at);
    return encode_for_saving(composed, extension, metadata_chunks, error,
                             progress.part(composed_at, 1.0f));
}

namespace {

SaveResult encode_and_write(const Document& doc,
                            const std::vector<std::vector<uint8_t>>& metadata_chunks,
                            const std::filesystem::path& path, ProgressSink& progress) {
    const std::string extension = path_extension(path).value_or("");
    std::string error;
    const std::optional<std::vector<uint8_t>> bytes = encode_document_for_saving(
        doc, metadata_chunks, extension, error, ProgressSpan(progress, 0.0f, kEncodedAt));
    const std::optional<FileWrite> written =
        bytes ? write_file_atomically(path, *bytes, error) : std::nullopt;
    if (!written) return SaveFailure{error};
    progress.finish();
    return SavedPicture{path, *written};
}

}  // namespace

SaveResult save_picture(const Document& doc,
                        const std::vector<std::vector<uint8_t>>& metadata_chunks,
                        const std::filesystem::path& chosen, const ProgressCallback& progress) {
    assert(doc.has_picture() && "only a document with a picture is saved");
    ProgressSink sink(progress);
    try {
        return encode_and_write(doc, metadata_chunks, path_to_save(chosen), sink);
    } catch (const std::bad_alloc&) {
        // The composed copy, the encoder's buffers or the file's bytes: all released on the
        // way out, and the file is not touched before all its bytes are in memory.
        return SaveFailure{"not enough memory", true};
    }
}

}  // namespace pixveil
