// Opening a picture file: the file is read once and the same bytes serve the decoder and the
// metadata capture, so the two always describe the same file.
#include "fileio/open_image.h"

#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "fileio/exif_orientation.h"
#include "fileio/image_codec.h"
#include "fileio/path_text.h"
#include "fileio/picture_metadata.h"
#include "fileio/png_metadata.h"
#include "fileio/png_orientation.h"
#include "fileio/read_file.h"

namespace pixveil {

namespace {

// The turn that shows the decoded picture as it should be shown. Every transformation that
// depends on the file's own description of the picture (its orientation tag, say) belongs to
// it, between decoding and installing; the file's bytes tell it before decoding.
// A PNG file's orientation may also stand in its text chunks, which the metadata capture has
// already taken apart.
int picture_orientation(std::span<const uint8_t> file, std::string_view extension,
                        const std::vector<std::vector<uint8_t>>& metadata_chunks) {
    const bool png = extension.size() == 3 && (extension[0] | 0x20) == 'p' &&
                     (extension[1] | 0x20) == 'n' && (extension[2] | 0x20) == 'g';
    return png ? png_metadata_orientation(metadata_chunks) : find_exif_orientation(file, extension);
}

bool names_jpeg(std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return lower == "jpg" || lower == "jpeg";
}

// Whether apply_exif_orientation gives the picture back unchanged.
bool leaves_picture_as_decoded(int orientation) {
    return orientation < 2 || orientation > 8;
}

// The decoder's share of an open; the rest (reading the file, turning the picture upright,
// taking the chunks apart) is quick beside it.
constexpr float kDecodeShare = 0.95f;

OpenResult read_and_decode(const std::filesystem::path& path, ProgressSink& progress,
                           RowPublication* rows) {
    std::string error;
    std::optional<std::vector<uint8_t>> file = read_whole_file(path, error);
    if (!file) return OpenFailure{error};
    const std::string extension = path_extension(path).value_or("");
    OpenedPicture opened;
    opened.metadata.png_chunks = capture_png_metadata(*file);
    const int orientation = picture_orientation(*file, extension, opened.metadata.png_chunks);
    PictureMetadata described = capture_picture_metadata(*file, extension, orientation);
    described.png_chunks = std::move(opened.metadata.png_chunks);
    opened.metadata = std::move(described);
    // The decoded rows are the picture's only when nothing turns them afterwards; otherwise
    // none is published, which the reader learns at once.
    RowPublication* const published = leaves_picture_as_decoded(orientation) ? rows : nullptr;
    if (rows != nullptr && published == nullptr) rows->withdraw();
    std::optional<RgbaImage> decoded = decode_image(
        *file, extension, error, ProgressSpan(progress, 0.0f, kDecodeShare), published);
    WithdrawUnlessHandedOn withdraw(published);  // before `decoded` goes, on every failure
    if (!decoded) return OpenFailure{error};
    opened.picture = apply_exif_orientation(std::move(*decoded), orientation);
    // A turned picture is saved as any other: its blocks no longer line up with the file's.
    if (names_jpeg(extension) && leaves_picture_as_decoded(orientation)) {
        opened.original_jpeg = std::make_shared<const std::vector<uint8_t>>(std::move(*file));
    }
    progress.finish();
    withdraw.handed_on();
    // The whole content is dropped here, before the caller allocates the edit layer.
    return opened;
}

}  // namespace

OpenResult read_picture_file(const std::filesystem::path& path, const ProgressCallback& progress,
                             RowPublication* rows) {
    ProgressSink sink(progress);
    try {
        return read_and_decode(path, sink, rows);
    } catch (const std::bad_alloc&) {
        // A decoder's buffer, the upright copy or the captured chunks: whatever was allocated
        // so far is released on the way out, and nothing outside has changed.
        return OpenFailure{"not enough memory", true};
    }
}

}  // namespace pixveil
