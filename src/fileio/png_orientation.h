// The orientation that a PNG file's metadata gives its picture. Besides the eXIf chunk, writers
// state it in hex-encoded Exif text chunks and in XMP (tiff:Orientation); viewers honour each.
#pragma once

#include <cstdint>
#include <vector>

namespace pixveil {

// The Exif Orientation value (1 to 8) of a PNG file given its metadata chunks, as
// capture_png_metadata returns them. The first of these that states one decides: an eXIf chunk;
// a "Raw profile type exif" or "Raw profile type APP1" text chunk holding Exif; XMP in a text
// chunk with keyword "XML:com.adobe.xmp" or in a raw XMP profile. 1 when none does.
int png_metadata_orientation(const std::vector<std::vector<uint8_t>>& chunks);

// Whether a turn by `orientation` exchanges the picture's width and height (5 to 8).
inline bool orientation_swaps_sides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

}  // namespace pixveil
