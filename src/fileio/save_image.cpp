// Saving a document to a file: compose, settle what no file may show, encode by extension,
// write atomically.
#include "fileio/save_image.h"

#include <cassert>
#include <optional>

#include "fileio/atomic_file.h"
#include "fileio/image_codec.h"
#include "fileio/path_text.h"
#include "fileio/save_encoding.h"
#include "fileio/saved_pixels.h"

namespace pixveil {

namespace {

constexpr std::string_view kDefaultExtension = ".png";

}  // namespace

std::filesystem::path path_to_save(std::filesystem::path chosen) {
    if (!path_extension(chosen)) chosen += std::string(kDefaultExtension);
    return chosen;
}

SaveResult save_picture(const Document& doc,
                        const std::vector<std::vector<uint8_t>>& metadata_chunks,
                        const std::filesystem::path& chosen) {
    assert(doc.has_picture() && "only a document with a picture is saved");
    const std::filesystem::path path = path_to_save(chosen);
    const std::string extension = path_extension(path).value_or("");

    // What the user could not see (colour under alpha 0, or under partial alpha in a format
    // that drops it) is settled band by band as the picture is composed, so that no encoder
    // writes it.
    ComposedBands picture(*doc.source_image, *doc.edit_layer, encoder_alpha_channel(extension));
    std::string error;
    const std::optional<std::vector<uint8_t>> bytes =
        encode_for_saving(picture, extension, metadata_chunks, error);
    if (!bytes || !write_file_atomically(path, *bytes, error)) return SaveFailure{error};
    return SavedPicture{path};
}

}  // namespace pixveil
