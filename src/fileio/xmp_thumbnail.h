// Removing thumbnails from XMP metadata, and its orientation. An XMP packet can hold a JPEG
// thumbnail of the picture as it was before editing (xmpGImg:image inside xmp:Thumbnails), or
// the whole unedited picture and its depth map (GImage:Data, GDepth:Data), base64-encoded;
// carried into a saved file they would show exactly what the user hid.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pixveil {

// The namespace of XMP thumbnail fields, whatever prefix a packet binds it to (usually xmpGImg,
// in older packets xapGImg).
inline constexpr std::string_view kXmpImageNamespace = "http://ns.adobe.com/xap/1.0/g/img/";

// The PNG text keyword under which XMP is stored (in iTXt chunks, by some writers in tEXt or
// zTXt).
inline constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";

// `xmp` with every picture removed: each element named "image" in the image namespace, or
// "Data" in Google's image namespace, or "Data" or "Confidence" in its depth-map namespace (from
// its start tag to its end tag, or the whole empty-element tag) and each such attribute (with
// the white space before it). Namespace prefixes are resolved as declared; the usual prefixes
// (xmpGImg, xapGImg, GImage, GDepth) count even where a packet forgets to declare them. Every
// other byte stays as it was. Empty when the text is not well-formed enough to be read as XML
// (a tag left open, mismatched end tags, a document type declaration).
std::optional<std::string> xmp_without_thumbnails(std::string_view xmp);

// The same, and every tiff:Orientation value (element content or attribute value) written as
// 1: for a packet written out with pixels already turned upright.
std::optional<std::string> xmp_for_saved_file(std::string_view xmp);

// The first tiff:Orientation value that is a number from 1 to 8; nothing when there is none or
// the packet cannot be read.
std::optional<int> xmp_orientation(std::string_view xmp);

// A whole PNG chunk (length, type, data, CRC) with the pictures removed from its XMP: a "tEXt",
// "zTXt" or "iTXt" chunk with keyword "XML:com.adobe.xmp" is rewritten, compressed again when it
// came compressed, with the length and CRC recomputed. Every other chunk, and an XMP chunk that
// holds no thumbnail or cannot be read (damaged zlib data, text that inflates past 64 MiB, XML
// that is not well-formed), is returned byte for byte as given.
std::vector<uint8_t> xmp_chunk_without_thumbnail(std::span<const uint8_t> chunk);

}  // namespace pixveil
