// Saving a document to a file: compose, settle what no file may show, encode by extension,
// write atomically.
#include "fileio/save_image.h"

#include <cassert>
#include <new>
#include <optional>

#include "fileio/composed_bands.h"
#include "fileio/image_codec.h"
#include "fileio/path_text.h"
#include "fileio/save_encoding.h"
#include "fileio/saved_metadata.h"
#include "fileio/saved_pixels.h"

namespace pixveil {

namespace {

constexpr std::string_view kDefaultExtension = ".png";

// Encoding ends at this share of a save's progress; writing the file takes the rest.
constexpr float kEncodedAt = 0.97f;

}  // namespace

std::filesystem::path path_to_save(std::filesystem::path chosen) {
    if (!path_extension(chosen)) chosen += std::string(kDefaultExtension);
    return chosen;
}

std::optional<std::vector<uint8_t>> encode_document_for_saving(
    const Document& doc, const PictureMetadata& metadata, MetadataChoice choice,
    const std::string& extension, std::string& error, ProgressSpan progress,
    const OriginalJpeg& original, bool* jpeg_kept) {
    assert(doc.has_picture() && "only a document with a picture is saved");
    // What the user could not see (colour under alpha 0, or under partial alpha in a format
    // that drops it) is settled band by band as the picture is composed, so that no encoder
    // writes it.
    ComposedBands picture(*doc.source_image, *doc.edit_layer, encoder_alpha_channel(extension));
    bool kept = false;
    std::optional<std::vector<uint8_t>> bytes = encode_for_saving(
        picture, extension, metadata, choice, original, kept, error, progress);
    if (jpeg_kept != nullptr) *jpeg_kept = bytes && kept;
    return bytes;
}

namespace {

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

SaveResult encode_and_write(const Document& doc, const PictureMetadata& metadata,
                            MetadataChoice choice, const std::filesystem::path& path,
                            ProgressSink& progress, const OriginalJpeg& original) {
    const std::string extension = path_extension(path).value_or("");
    std::string error;
    bool kept = false;
    const std::optional<std::vector<uint8_t>> bytes =
        encode_document_for_saving(doc, metadata, choice, extension, error,
                                   ProgressSpan(progress, 0.0f, kEncodedAt), original, &kept);
    const std::optional<FileWrite> written =
        bytes ? write_file_atomically(path, *bytes, error) : std::nullopt;
    if (!written) return SaveFailure{error};
    progress.finish();
    return SavedPicture{path, *written, kept,
                        save_removes_metadata(metadata, choice, ascii_lower(extension))};
}

}  // namespace

SaveResult save_picture(const Document& doc, const PictureMetadata& metadata, MetadataChoice choice,
                        const std::filesystem::path& chosen, const ProgressCallback& progress,
                        const OriginalJpeg& original) {
    assert(doc.has_picture() && "only a document with a picture is saved");
    ProgressSink sink(progress);
    try {
        return encode_and_write(doc, metadata, choice, path_to_save(chosen), sink, original);
    } catch (const std::bad_alloc&) {
        // The composed copy, the encoder's buffers or the file's bytes: all released on the
        // way out, and the file is not touched before all its bytes are in memory.
        return SaveFailure{"not enough memory", true};
    }
}

}  // namespace pixveil
