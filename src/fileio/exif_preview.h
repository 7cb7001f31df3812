// Removing preview pictures kept inside an Exif block outside its thumbnail directory: above all
// in the maker note (Nikon, Olympus, Pentax, Sony and others store a JPEG preview of the unedited
// picture there, each in its own private layout), and in the Photoshop resource blocks that
// image editors store under a TIFF tag.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pixveil {

// `exif` with every embedded JPEG stream zeroed in place: from each start-of-image marker that is
// followed by a well-formed first segment, through the stream's end-of-image marker (or to the end
// of the block when the stream is cut short), and the data of every Photoshop thumbnail resource
// (in the resource blocks that IFD0's "Photoshop" tag holds). A thumbnail resource cut short by
// the end of the block (its stated sizes run past it) is zeroed from its signature to the end, so
// that no part of it stays for a reader that takes what there is. The block keeps its size, so
// every offset in it, those of private maker-note layouts included, stays valid. Nothing else
// changes.
std::vector<uint8_t> exif_without_embedded_previews(std::span<const uint8_t> exif);

// `data` with every embedded JPEG stream zeroed in place as above (the first part of
// exif_without_embedded_previews).
std::vector<uint8_t> without_embedded_jpeg_streams(std::span<const uint8_t> data);

// `data` zeroed in place as exif_without_embedded_previews zeroes an Exif block, the JPEG streams
// and the Photoshop thumbnail resources found by their own syntax: the sweep for any byte string
// that may hold a picture.
std::vector<uint8_t> without_embedded_pictures(std::span<const uint8_t> data);

}  // namespace pixveil
