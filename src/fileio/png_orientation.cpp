// Orientation from PNG metadata chunks; see png_orientation.h.
#include "fileio/png_orientation.h"

#include <cstring>
#include <optional>
#include <span>

#include "fileio/exif_orientation.h"
#include "fileio/png_text_chunk.h"
#include "fileio/raw_profile_text.h"
#include "fileio/xmp_thumbnail.h"

namespace pixveil {

namespace {

// The size check must come first: 12 bytes are the length, type and CRC of a chunk without data,
// so offset 4 is readable and a caller may subtract 12 from the size.
bool is_type(const std::vector<uint8_t>& chunk, const char* type) {
    return chunk.size() >= 12 && std::memcmp(chunk.data() + 4, type, 4) == 0;
}

// At most one of the two is set per chunk; they stay apart so that the caller can rank Exif above
// XMP across chunks.
struct TextOrientations {
    std::optional<int> exif;
    std::optional<int> xmp;
};

// What one text chunk says, as Exif and as XMP.
TextOrientations text_orientations(const std::vector<uint8_t>& chunk) {
    TextOrientations found;
    const std::optional<PngTextChunk> parts = read_png_text_chunk(chunk);
    if (!parts) return found;
    const bool xmp_keyword = parts->keyword == kXmpKeyword;
    // Other keywords leave here, before their text is extracted.
    if (!xmp_keyword && !parts->keyword.starts_with(kRawProfileKeywordPrefix)) return found;
    const std::optional<std::string> text = png_text_of(*parts);
    if (!text) return found;
    if (xmp_keyword) {
        found.xmp = xmp_orientation(*text);
        return found;
    }
    const std::optional<RawProfile> profile = read_raw_profile(*text);
    if (!profile) return found;
    size_t payload = 0;
    const std::span<const uint8_t> data(profile->data);
    switch (raw_profile_content(parts->keyword, data, payload)) {
        case RawProfileContent::Exif:
            // `payload` is the offset in `data` where the Exif content begins.
            found.exif = read_exif_orientation_tag(data.subspan(payload));
            break;
        case RawProfileContent::Xmp: {
            const std::span<const uint8_t> xmp = data.subspan(payload);
            found.xmp = xmp_orientation(
                std::string_view(reinterpret_cast<const char*>(xmp.data()), xmp.size()));
            break;
        }
        case RawProfileContent::PhotoshopResources:
        case RawProfileContent::Iptc:
        case RawProfileContent::Unrecognised:
        case RawProfileContent::Other:
            break;
    }
    return found;
}

}  // namespace

// Sources are ranked, not merged: eXIf chunks, then Exif in text chunks, then the first XMP value,
// and 1 (upright) when none has an orientation.
int png_metadata_orientation(const std::vector<std::vector<uint8_t>>& chunks) {
    for (const std::vector<uint8_t>& chunk : chunks) {
        if (!is_type(chunk, "eXIf")) continue;
        // Skips length and type in front and the CRC behind: a 30-byte chunk gives 18 bytes from
        // offset 8.
        const std::span<const uint8_t> data(chunk.data() + 8, chunk.size() - 12);
        if (const std::optional<int> value = read_exif_orientation_tag(data)) return *value;
    }
    std::optional<int> from_xmp;
    for (const std::vector<uint8_t>& chunk : chunks) {
        const TextOrientations found = text_orientations(chunk);
        // Exif wins even after an XMP value: XMP 6 followed by Exif 3 returns 3.
        if (found.exif) return *found.exif;
        if (!from_xmp) from_xmp = found.xmp;
    }
    return from_xmp.value_or(1);
}

}  // namespace pixveil
