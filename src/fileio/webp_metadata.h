// The metadata of WebP files: what an opened WebP file says about colour and pixel density, and
// what a written one carries: the ICC profile in an ICCP chunk and the density in an Exif block
// that holds nothing else, both in the extended format.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fileio/picture_metadata.h"

namespace pixveil {

// Fills `out` from the RIFF chunks: the ICCP chunk's profile when it is RGB, the density of
// the EXIF chunk. An XMP chunk, an Exif block with more than a density, and any chunk that is
// not part of the picture set has_other.
void capture_webp_metadata(std::span<const uint8_t> file, PictureMetadata& out);

// `webp` (a whole file) with `metadata`'s ICC profile and density added; the same bytes when
// there is neither. Nothing, with `error` set, when the file cannot be taken apart.
std::optional<std::vector<uint8_t>> webp_with_metadata(const std::vector<uint8_t>& webp,
                                                       const PictureMetadata& metadata,
                                                       std::string& error);

}  // namespace pixveil
