// Encoding the composed picture into the bytes of the file to write, by the file's extension,
// with the metadata the file may carry (saved_metadata.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editing/rgba_image.h"
#include "fileio/composed_bands.h"
#include "fileio/kept_jpeg.h"
#include "fileio/picture_metadata.h"
#include "fileio/progress_sink.h"

namespace pixveil {

// The bytes of a file with `extension` (without the dot) holding `composed`, carrying of
// `metadata` what `choice` allows the format: PNG the chunks of png_chunks_for_saving, JPEG
// what jpeg_with_metadata writes, WebP, TIFF and AVIF the ICC profile (WebP and TIFF the
// density too), BMP the density; the other formats have no place for either. Nothing, with
// `error` set, when the extension names no format that can be written or the encoder fails.
// The encoder reports into `progress` where it can.
std::optional<std::vector<uint8_t>> encode_for_saving(const RgbaImage& composed,
                                                      const std::string& extension,
                                                      const PictureMetadata& metadata,
                                                      MetadataChoice choice, std::string& error,
                                                      ProgressSpan progress = {});

// The same from a picture composed band by band: encoders that take rows get it band by band
// (JPEG in the order it writes, PNG on every core, each band composing its own rows); the
// others get it composed whole. The same bytes as encoding picture.whole(). Reports the
// composing and the encoding into `progress`.
std::optional<std::vector<uint8_t>> encode_for_saving(ComposedBands& picture,
                                                      const std::string& extension,
                                                      const PictureMetadata& metadata,
                                                      MetadataChoice choice, std::string& error,
                                                      ProgressSpan progress = {});

// The same for a picture opened from the JPEG file `original` (null when it was not): JPEG
// output keeps the file's coefficients outside the touched MCUs where it can (kept_jpeg.h), and
// is encoded as above where it cannot; `kept` tells which.
std::optional<std::vector<uint8_t>> encode_for_saving(
    ComposedBands& picture, const std::string& extension, const PictureMetadata& metadata,
    MetadataChoice choice, const OriginalJpeg& original, bool& kept, std::string& error,
    ProgressSpan progress = {});

}  // namespace pixveil
