// Encoding the picture to save; see save_encoding.h.
#include "fileio/save_encoding.h"

#include <utility>

#include "fileio/image_codec.h"
#include "fileio/jpeg_codec.h"
#include "fileio/path_text.h"
#include "fileio/png_codec.h"
#include "fileio/png_metadata.h"
#include "fileio/saved_png_chunks.h"

namespace pixveil {

namespace {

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

// The share of composing the whole picture in composing and encoding it, for the encoders that
// take a whole picture, so that the bar moves evenly: at 24 megapixels composing takes about
// 0.1 s, those encoders ten times as long and more. (JPEG and PNG compose band by band inside
// their encoding.)
constexpr float kComposingShare = 0.08f;

}  // namespace

std::optional<std::vector<uint8_t>> encode_for_saving(
    const RgbaImage& composed, const std::string& extension,
    const std::vector<std::vector<uint8_t>>& metadata_chunks, std::string& error,
    ProgressSpan progress) {
    const std::optional<std::string> lower = comparable_extension(extension);
    std::vector<uint8_t> bytes;
    if (lower == "png" && !metadata_chunks.empty()) {
        if (encode_image(composed, "png", bytes, error, progress)) {
            return insert_png_metadata(std::move(bytes), chunks_for_saved_png(metadata_chunks));
        }
        // The plain save by extension would run the same encoder again and fail the same
        // way, so its error is the one reported.
        return std::nullopt;
    }
    // Formats without alpha (JPEG, PPM, PGM, PBM) drop the alpha byte inside the encoder, over
    // pixels already composed over white; everything else is written from the RGBA picture by
    // whatever format the extension names, or fails as unknown.
    if (!encode_image(composed, extension, bytes, error, progress)) return std::nullopt;
    return bytes;
}

std::optional<std::vector<uint8_t>> encode_for_saving(
    ComposedBands& picture, const std::string& extension,
    const std::vector<std::vector<uint8_t>>& metadata_chunks, std::string& error,
    ProgressSpan progress) {
    const std::optional<std::string> lower = comparable_extension(extension);
    if (lower == "jpg" || lower == "jpeg") {
        // Each band of the encoder composes its own rows on its own thread.
        std::vector<uint8_t> bytes;
        const JpegRowSource rows = [&picture](uint32_t y0, uint32_t y1,
                                              std::vector<uint8_t>& scratch) {
            return picture.rows_into(y0, y1, scratch);
        };
        if (!encode_jpeg_rows(picture.width(), picture.height(), rows, bytes, error, progress))
            return std::nullopt;
        return bytes;
    }
    if (lower == "png") {
        // Each band of the encoder composes its own rows on its own thread.
        std::vector<uint8_t> bytes;
        const PngRowSource rows = [&picture](uint32_t y0, uint32_t y1,
                                             std::vector<uint8_t>& scratch) {
            return picture.rows_into(y0, y1, scratch);
        };
        if (!encode_png_rows(picture.width(), picture.height(), rows, bytes, error, {}, progress))
            return std::nullopt;
        if (metadata_chunks.empty()) return bytes;
        return insert_png_metadata(std::move(bytes), chunks_for_saved_png(metadata_chunks));
    }
    // The others get the picture composed whole first: that share of the bar moves evenly with
    // the time it takes beside their encoder's.
    const RgbaImage whole = picture.whole();
    progress.report(kComposingShare);
    return encode_for_saving(whole, extension, metadata_chunks, error,
                             progress.part(kComposingShare, 1.0f));
}

std::optional<std::vector<uint8_t>> encode_for_saving(
    ComposedBands& picture, const std::string& extension,
    const std::vector<std::vector<uint8_t>>& metadata_chunks, const OriginalJpeg& original,
    bool& kept, std::string& error, ProgressSpan progress) {
    kept = false;
    const std::optional<std::string> lower = comparable_extension(extension);
    if (original && (lower == "jpg" || lower == "jpeg")) {
        std::optional<std::vector<uint8_t>> bytes = encode_kept_jpeg(*original, picture, progress);
        if (bytes) {
            kept = true;
            return bytes;
        }
    }
    return encode_for_saving(picture, extension, metadata_chunks, error, progress);
}

}  // namespace pixveil
