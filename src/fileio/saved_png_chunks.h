// The carried metadata chunks as they go into a saved PNG file. The stored chunks describe the
// picture as it was opened; the saved file holds the edited, upright RGBA picture, so whatever
// shows the unedited picture goes, orientation and pixel density are made to fit the upright
// pixels, and a colour profile that an RGBA file cannot use is left out.
#pragma once

#include <cstdint>
#include <vector>

namespace pixveil {

// `stored` (as capture_png_metadata gives them, in file order) prepared for a saved file:
// - eXIf, and Exif in "Raw profile type exif" / "Raw profile type APP1" text chunks: the
//   thumbnail and every embedded preview picture removed, Orientation set to 1, and the XMP
//   packet of its XMLPacket tag cleaned in place as XMP is below (exif_with_xmp_cleaned);
// - XMP in a text chunk with keyword "XML:com.adobe.xmp", in a "Raw profile type xmp" chunk or
//   in an APP1 profile: thumbnails and stored pictures removed, tiff:Orientation set to 1;
// - Photoshop resource blocks in "Raw profile type 8bim" / "iptc" / "APP13" text chunks: the
//   thumbnail resources removed, the Exif and XMP resources cleaned as above, the bytes after a
//   list's last whole block dropped (they may be a thumbnail block cut short); IPTC records
//   there, before or between the lists, kept as they are; then any JPEG stream or thumbnail
//   block still found in the profile by its own syntax zeroed in place;
// - pHYs: horizontal and vertical density exchanged when the metadata turned the picture by a
//   quarter turn on open;
// - iCCP: left out when its profile's colour space is not RGB.
// A rewritten text chunk keeps its type, keyword and compression; hex text is written again
// with its new length. Bytes after a complete zlib stream are read past, as libpng and the usual
// metadata readers do, and not written again. A text chunk under one of the keywords above (the
// raw profile types "exif", "APP1", "xmp", "8bim", "iptc", "APP13") that cannot be read in full
// (its framing, zlib data, hex layout, XMP or resource blocks; under "8bim", "iptc" and "APP13"
// anything that is neither resource blocks nor IPTC records) is left out: a more lenient
// reader might still find a picture in it. Every other chunk, and a chunk of another type that
// cannot be read, is kept as stored.
std::vector<std::vector<uint8_t>> chunks_for_saved_png(
    const std::vector<std::vector<uint8_t>>& stored);

}  // namespace pixveil
