// Opening a picture file: reading, decoding, turning it upright and capturing the metadata
// metadata that saving may carry over. What happened comes back as a value; the caller decides
// what to tell the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "editing/rgba_image.h"
#include "fileio/kept_jpeg.h"
#include "fileio/picture_metadata.h"
#include "fileio/progress_sink.h"
#include "fileio/row_publication.h"

namespace pixveil {

struct OpenedPicture {
    RgbaImage picture;         // upright, width x height x 4 bytes
    PictureMetadata metadata;  // colour, density, and a PNG file's chunks to carry
    // The file's bytes when it is a JPEG whose decode is the picture as it stands (no turn
    // applied): a JPEG save keeps its coefficients outside the mask (kept_jpeg.h). Else null.
    OriginalJpeg original_jpeg;
};

struct OpenFailure {
    std::string description;  // the reason, from the system or the decoder
    // Memory ran out on the way (a decoder's buffer, the upright copy): the caller words it.
    bool out_of_memory = false;
};

using OpenResult = std::variant<OpenedPicture, OpenFailure>;

// Reads and decodes the file at `path`, with the decoder its extension names. Running out of
// memory anywhere on the way is a failure like any other, never an exception. `progress`, when
// given, is told the fraction done as the decoder reports it, rising, and 1 when all is done;
// it is called on the thread that reads.
// `rows`, when given, is told of the decoded rows as they become final (row_publication.h),
// when the decoder writes them from the top and the picture needs no turn; otherwise it is
// withdrawn before any row, as it is by a failed open. A successful open that published hands
// the published buffer on as the result's picture.
OpenResult read_picture_file(const std::filesystem::path& path,
                             const ProgressCallback& progress = {}, RowPublication* rows = nullptr);

}  // namespace pixveil
