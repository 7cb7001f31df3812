// Removing the embedded thumbnail from an Exif block. The thumbnail (the second image file
// directory, IFD1, with its JPEG or strip data) shows the picture as it was before editing, so
// a saved file must not carry it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pixveil {

// `exif` (a TIFF structure, as held by a PNG "eXIf" chunk; a leading "Exif\0\0" identifier is
// accepted too) without its thumbnail: the link from IFD0 to IFD1 is cleared, and the bytes of
// IFD1, of the directories chained after it and of the image data they point at are zeroed
// wherever nothing of IFD0 or its Exif, GPS and interoperability directories uses them; zeroed
// bytes at the very end are cut off, with the few padding bytes after them. All other bytes
// keep their offsets, so every tag, maker notes included, stays readable.
//
// Returned unchanged when there is no thumbnail link, and when IFD0 cannot be read (no valid
// header, or IFD0 not wholly inside the block): then no reader can find a thumbnail either.
std::vector<uint8_t> exif_without_thumbnail(std::span<const uint8_t> exif);

// A whole PNG "eXIf" chunk (length, type, data, CRC) with its data passed through
// exif_without_thumbnail, length and CRC recomputed. A chunk without a thumbnail, a chunk of
// another type and bytes that are not one whole chunk are returned exactly as given.
std::vector<uint8_t> exif_chunk_without_thumbnail(std::span<const uint8_t> chunk);

}  // namespace pixveil
