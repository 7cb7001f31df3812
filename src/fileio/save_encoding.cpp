// Encoding the picture to save; see save_encoding.h.
#include "fileio/save_encoding.h"

#include <utility>

#include "fileio/image_codec.h"
#include "fileio/jpeg_codec.h"
#include "fileio/jpeg_metadata.h"
#include "fileio/path_text.h"
#include "fileio/png_codec.h"
#include "fileio/png_metadata.h"
#include "fileio/saved_metadata.h"
#include "fileio/webp_metadata.h"

namespace pixveil {

namespace {

// The extension lower-cased for choosing the output path, or nothing when it is not valid
// Unicode. ASCII lower-casing gives the same matches as full Unicode lower-casing here: no
// character outside ASCII lower-cases to any of the letters of "jpg", "jpeg", "png" or "webp".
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

// The encoded stream of a format that takes its metadata after encoding, with it added.
std::optional<std::vector<uint8_t>> with_metadata(std::vector<uint8_t> bytes,
                                                  const std::optional<std::string>& lower,
                                                  const PictureMetadata& metadata,
                                                  MetadataChoice choice, std::string& error) {
    if (lower == "png") {
        return insert_png_metadata(std::move(bytes), png_chunks_for_saving(metadata, choice));
    }
    if (lower == "jpg" || lower == "jpeg") return jpeg_with_metadata(bytes, metadata);
    if (lower == "webp") return webp_with_metadata(bytes, metadata, error);
    return bytes;
}

}  // namespace

std::optional<std::vector<uint8_t>> encode_for_saving(const RgbaImage& composed,
                                                      const std::string& extension,
                                                      const PictureMetadata& metadata,
                                                      MetadataChoice choice, std::string& error,
                                                      ProgressSpan progress) {
    const std::optional<std::string> lower = comparable_extension(extension);
    // Formats without alpha (JPEG, PPM, PGM, PBM) drop the alpha byte inside the encoder, over
    // pixels already composed over white; everything else is written from the RGBA picture by
    // whatever format the extension names, or fails as unknown.
    std::vector<uint8_t> bytes;
    const EncoderMetadata own{metadata.icc_profile, metadata.resolution};
    if (!encode_image(composed, extension, bytes, error, progress, own)) return std::nullopt;
    return with_metadata(std::move(bytes), lower, metadata, choice, error);
}

std::optional<std::vector<uint8_t>> encode_for_saving(ComposedBands& picture,
                                                      const std::string& extension,
                                                      const PictureMetadata& metadata,
                                                      MetadataChoice choice, std::string& error,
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
        return with_metadata(std::move(bytes), lower, metadata, choice, error);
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
        return with_metadata(std::move(bytes), lower, metadata, choice, error);
    }
    // The others get the picture composed whole first: that share of the bar moves evenly with
    // the time it takes beside their encoder's.
    const RgbaImage whole = picture.whole();
    progress.report(kComposingShare);
    return encode_for_saving(whole, extension, metadata, choice, error,
                             progress.part(kComposingShare, 1.0f));
}

std::optional<std::vector<uint8_t>> encode_for_saving(
    ComposedBands& picture, const std::string& extension, const PictureMetadata& metadata,
    MetadataChoice choice, const OriginalJpeg& original, bool& kept, std::string& error,
    ProgressSpan progress) {
    kept = false;
    const std::optional<std::string> lower = comparable_extension(extension);
    if (original && (lower == "jpg" || lower == "jpeg")) {
        std::optional<std::vector<uint8_t>> bytes = encode_kept_jpeg(*original, picture, progress);
        if (bytes) {
            // The kept file gets the same markers as every other JPEG saved: none of the
            // opened file's, only what the metadata choice allows.
            kept = true;
            return with_metadata(std::move(*bytes), lower, metadata, choice, error);
        }
    }
    return encode_for_saving(picture, extension, metadata, choice, error, progress);
}

}  // namespace pixveil
