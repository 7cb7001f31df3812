// The HEIF family over libheif: HEIC/HEIF and AVIF decoding to 8-bit RGBA, AVIF encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editing/rgba_image.h"
#include "fileio/picture_metadata.h"
#include "fileio/progress_sink.h"

namespace pixveil {

// Decodes the primary picture of a HEIF container (HEVC-coded HEIC, AV1-coded AVIF, or any
// other coding libheif has a decoder for), with the container's rotation, mirroring and crop
// applied. The size is checked against kMaxDecodedBytes before anything is decoded. On failure
// the result is empty and `error` holds the reason. A picture stored as a grid of tiles (as
// phone cameras write them) reports per tile decoded; a single picture only at the end.
std::optional<RgbaImage> decode_heif(std::span<const uint8_t> bytes, std::string& error,
                                     ProgressSpan progress = {});

// Fills `out` from the primary picture: its ICC profile when it is RGB, the density of its Exif
// block. Any Exif block with more than a density, any other metadata block (XMP) and a
// thumbnail set has_other. A file libheif cannot read gives nothing.
void capture_heif_metadata(std::span<const uint8_t> bytes, PictureMetadata& out);

// Encodes `image` (non-empty, width * height * 4 bytes) as AVIF, with alpha when any pixel is
// not opaque, and with `metadata`'s ICC profile (the pixels then are not said to be sRGB).
// AVIF has no place for a density outside Exif, which is not written. False with `error` when
// no AV1 encoder is available or encoding fails.
bool encode_avif(const RgbaImage& image, const EncoderMetadata& metadata, std::vector<uint8_t>& out,
                 std::string& error);

}  // namespace pixveil
