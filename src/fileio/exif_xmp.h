// XMP kept inside an Exif block: the XMLPacket tag (700) of a TIFF directory holds a whole XMP
// packet, and with it whatever the packet carries, a base64 thumbnail of the unedited picture or
// the picture itself (xmpGImg:image, GImage:Data, GDepth:Data) and a tiff:Orientation.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pixveil {

// `exif` (a classic TIFF structure in either byte order; a leading "Exif\0\0" is accepted) with
// the value of every XMLPacket tag of IFD0, of the directories chained after it and of the Exif
// directory cleaned in place as xmp_for_saved_file cleans a packet: the cleaned packet is padded
// with spaces to the value's original length (white space after the XML document is allowed),
// and a value that cannot be read as XML, or whose cleaned packet would not fit, is filled with
// spaces altogether. The block keeps its size and every offset in it stays valid. A value that
// starts inside the block but runs past its end is cleaned from its start to the end; an entry
// whose value starts outside the block, or whose type is not one of single bytes, is left
// alone, as is a block that cannot be read. The data of every Photoshop XMP resource in the
// block (found wherever a whole "8BIM" block with id 0x0424 lies, as under IFD0's Photoshop
// tag) is cleaned in place the same way, and one that runs past the end is cleaned as a packet
// from its signature to the end.
std::vector<uint8_t> exif_with_xmp_cleaned(std::span<const uint8_t> exif);

}  // namespace pixveil
