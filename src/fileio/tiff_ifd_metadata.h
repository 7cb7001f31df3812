// What the first image directory (IFD0) of a TIFF structure says about colour and pixel density,
// and whether it says anything more: for TIFF files and for the Exif blocks of JPEG, WebP, HEIF
// and JPEG XL files alike. Also the smallest Exif block that states a pixel density, for formats
// whose only place for one is Exif.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fileio/picture_metadata.h"

namespace pixveil {

struct TiffIfdDescription {
    std::optional<Resolution> resolution;  // XResolution, YResolution, ResolutionUnit
    std::vector<uint8_t> icc_profile;      // tag 34675 when it holds an RGB profile
    // A tag outside those that only lay out the pixels and describe their colour and density
    // (a name, a date, a device, an Exif or GPS directory, XMP, IPTC ...), or a further
    // directory (a thumbnail, another page).
    bool has_other = false;
};

// IFD0 of `tiff` (classic or BigTIFF, either byte order; a leading "Exif\0\0" skipped) read
// as above. Every offset is checked against the block's size. A block that cannot be read
// says nothing but has_other: it is something that is not carried.
TiffIfdDescription describe_tiff_ifd0(std::span<const uint8_t> tiff);

// A little-endian Exif block (without the "Exif\0\0" prefix) whose IFD0 holds only
// XResolution, YResolution and ResolutionUnit.
std::vector<uint8_t> exif_block_with_resolution(const Resolution& resolution);

}  // namespace pixveil
