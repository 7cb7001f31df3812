// Saving a document: the composed picture written to a file in the format of its extension.
// What happened comes back as a value; the caller decides what to tell the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "editing/document.h"
#include "fileio/atomic_file.h"
#include "fileio/kept_jpeg.h"
#include "fileio/picture_metadata.h"
#include "fileio/progress_sink.h"

namespace pixveil {

struct SavedPicture {
    std::filesystem::path path;  // the file written: the chosen one, ".png" added if needed
    FileWrite write = FileWrite::Replaced;  // how the bytes reached the disk
    // A JPEG written from the opened JPEG's coefficients, kept as they were outside the
    // touched MCUs (kept_jpeg.h).
    bool jpeg_kept = false;
    // The opened file's metadata beyond colour and density was left out of the file.
    bool metadata_removed = false;
};

struct SaveFailure {
    std::string description;  // the reason, from the encoder or the system
    // Memory ran out on the way (the composed picture, an encoder): the caller words it.
    bool out_of_memory = false;
};

using SaveResult = std::variant<SavedPicture, SaveFailure>;

// The path a chosen file name is written to: ".png" appended when its last component has no
// extension.
std::filesystem::path path_to_save(std::filesystem::path chosen);

// The bytes of a file with `extension` (without the dot) holding the document's composed
// picture, with what no file may show settled first (colour under alpha 0, or under partial
// alpha in a format that drops it), carrying what `choice` allows of `metadata`
// (encode_for_saving). The document must hold a picture. The program's save and the batch tool
// both write these bytes. Composing and encoding report into `progress`. When the picture is
// the decode of the JPEG file `original` (else null), JPEG output keeps its coefficients
// outside the touched MCUs where it can, and `jpeg_kept`, when given, tells whether it did.
std::optional<std::vector<uint8_t>> encode_document_for_saving(
    const Document& doc, const PictureMetadata& metadata, MetadataChoice choice,
    const std::string& extension, std::string& error, ProgressSpan progress = {},
    const OriginalJpeg& original = nullptr, bool* jpeg_kept = nullptr);

// Encodes the document for path_to_save(chosen) and writes it there in one step that leaves
// either the old file or the whole new one (or, where the folder allows no new file, writes
// the old one in place). The document must hold a picture. Running out of memory anywhere on
// the way is a failure like any other, never an exception; the file is then left as it was.
// `progress`, when given, is told the fraction done, rising, and 1 when the file is written;
// it is called on the thread that saves. The bytes written do not depend on it. `original` as
// for encode_document_for_saving.
SaveResult save_picture(const Document& doc, const PictureMetadata& metadata, MetadataChoice choice,
                        const std::filesystem::path& chosen, const ProgressCallback& progress = {},
                        const OriginalJpeg& original = nullptr);

}  // namespace pixveil
