// The metadata of JPEG files: what an opened JPEG file says about colour and pixel density, and
// the one place that decides what a written JPEG file carries. Every JPEG writer passes its
// stream through jpeg_with_metadata, so all of them carry the same.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fileio/picture_metadata.h"

namespace pixveil {

// Fills `out` from the segments before the first scan: the ICC profile from its APP2
// "ICC_PROFILE" segments (joined in their sequence order, left out when a piece is missing or
// the profile is not RGB), the density from the JFIF header when it has a unit, else from the
// Exif block's X/YResolution, else the JFIF aspect. Any APPn segment other than JFIF, ICC and
// Adobe's colour transform, any comment and an Exif block with more than a density set
// has_other. The density is as stored, not turned.
void capture_jpeg_metadata(std::span<const uint8_t> file, PictureMetadata& out);

// The largest piece of a profile in one APP2 segment: the segment's 65533 data bytes less the
// 14 of "ICC_PROFILE\0", sequence number and count.
inline constexpr size_t kIccBytesPerJpegSegment = 65519;

// `jpeg` (a stream from SOI on, as libjpeg writes it) with the JFIF header that follows its SOI
// replaced by one that states `metadata`'s density (or an aspect of 1 : 1 without one), and
// `metadata`'s ICC profile in as many APP2 segments as it needs after it. Nothing else of
// `metadata` is ever written to a JPEG file. A stream that does not start with SOI comes back
// unchanged.
std::vector<uint8_t> jpeg_with_metadata(const std::vector<uint8_t>& jpeg,
                                        const PictureMetadata& metadata);

}  // namespace pixveil
