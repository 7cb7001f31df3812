// Metadata profiles stored as hex text in PNG text chunks under keywords "Raw profile type
// <name>" (Exif, XMP, IPTC and others), the layout a widely used image tool writes and the usual
// metadata readers read: a line feed, the profile name, a line with the byte count (right-aligned
// in eight columns), then the bytes as lower-case hex digits, 72 to a line, each line ended by a
// line feed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pixveil {

// The keyword prefix of these chunks; the profile type follows it.
inline constexpr std::string_view kRawProfileKeywordPrefix = "Raw profile type ";

struct RawProfile {
    std::string name;  // the profile's description line, usually its type
    std::vector<uint8_t> data;
};

// Reads the text of such a chunk. Hex digits of either case are accepted, separated by any white
// space; digits beyond the byte count are ignored, as readers ignore them. Nothing when the layout
// is broken: no leading line feed, no count, or fewer hex digits than the count needs, or any
// other character among them.
std::optional<RawProfile> read_raw_profile(std::string_view text);

// The text for `profile` in the layout above.
std::string write_raw_profile(const RawProfile& profile);

// What a profile holds, as far as a saved file cares.
enum class RawProfileContent { Exif, Xmp, PhotoshopResources, Iptc, Unrecognised, Other };

// The first byte of every IPTC-IIM record (its tag marker).
inline constexpr uint8_t kIptcTagMarker = 0x1C;

// The content of the profile under text chunk keyword `keyword` (the type after the prefix
// compared without regard to ASCII case): "exif" and "APP1" hold Exif when the data starts like
// an Exif block (with or without "Exif\0\0"), "APP1" holds XMP when it starts with the XMP
// segment's namespace and a zero byte, "xmp" holds XMP; "8bim", "iptc" (which by that tool's
// convention may hold the same) and "APP13" hold Photoshop resource blocks when the data starts
// with a block signature, with or without the APP13 segment's "Photoshop 3.0\0" before it, and
// IPTC records (perhaps with resource blocks after them) when it starts with the records' tag
// marker; other data under these three is Unrecognised, as a reader that searches for a block
// signature might still find one in it. Empty data, and everything else, is Other. `payload` is
// set to where the Exif, XMP, resource or record bytes begin in `data`.
RawProfileContent raw_profile_content(std::string_view keyword, std::span<const uint8_t> data,
                                      size_t& payload);

// Whether `keyword` is one under which raw_profile_content can find Exif, XMP or Photoshop
// resources, and so a thumbnail or preview: the types "exif", "APP1", "xmp", "8bim", "iptc" and
// "APP13", compared without regard to ASCII case.
bool raw_profile_may_hold_pictures(std::string_view keyword);

}  // namespace pixveil
