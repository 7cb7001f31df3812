// Photoshop image resource blocks, the list a JPEG APP13 segment, a TIFF "Photoshop" tag and PNG
// "Raw profile type 8bim" (or "iptc") text hold. Each block is: a four-letter signature ("8BIM"),
// a 16-bit resource id, a Pascal-string name (length byte and characters, padded with a zero to
// an even size), a 32-bit data size and the data, padded with a zero to an even size; all
// integers big-endian. Among the resources are JPEG thumbnails of the picture as it was when the
// block was written, and whole Exif and XMP packets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pixveil {

// Resource ids that hold a picture or a metadata packet.
inline constexpr uint16_t kPhotoshopThumbnailOld = 0x0409;  // thumbnail, blue-green-red order
inline constexpr uint16_t kPhotoshopThumbnail = 0x040C;
inline constexpr uint16_t kPhotoshopExif1 = 0x0422;
inline constexpr uint16_t kPhotoshopExif3 = 0x0423;
inline constexpr uint16_t kPhotoshopXmp = 0x0424;

// The identifier that opens a JPEG APP13 segment before its resource blocks, with its zero.
inline constexpr std::string_view kPhotoshopSegmentHeader("Photoshop 3.0\0", 14);

struct PhotoshopResource {
    uint8_t signature[4] = {'8', 'B', 'I', 'M'};
    uint16_t id = 0;
    std::vector<uint8_t> name;  // without its length byte and padding
    std::vector<uint8_t> data;  // without its padding
};

struct PhotoshopResources {
    std::vector<PhotoshopResource> blocks;
    // The bytes from where the list stops being readable to its end, kept as they are: a reader
    // stops at the same place. Empty when every byte belongs to a block (the last block's
    // padding may be missing).
    std::vector<uint8_t> tail;
};

// Whether `data` starts with a block signature: "8BIM", or one of the rarer "MeSa", "PHUT",
// "AgHg", "DCSR".
bool starts_with_photoshop_signature(std::span<const uint8_t> data);

// Where one block lies in a byte string.
struct PhotoshopBlockExtent {
    uint16_t id = 0;
    size_t data_begin = 0;
    size_t data_size = 0;
    size_t end = 0;  // after its padding, or after its data when the padding is missing at the end
};

// The block that starts at `pos` in `data`, or nothing when no whole block starts there.
std::optional<PhotoshopBlockExtent> photoshop_block_at(std::span<const uint8_t> data, size_t pos);

// Visits every place in `data` where a block signature (any of those above) stands, from the
// start: `visit(at, block)` gets the whole block that starts there, if one does, and returns
// where to search on, or nothing to stop. This is how a reader that searches for blocks finds
// them, whatever the bytes around them are; `visit` may change the bytes it is shown.
template <class Visit>
void for_each_photoshop_signature(std::span<const uint8_t> data, Visit&& visit) {
    size_t pos = 0;
    while (pos < data.size()) {
        size_t at = pos;
        while (at < data.size() && !starts_with_photoshop_signature(data.subspan(at)))
            ++at;
        if (at >= data.size()) return;
        const std::optional<size_t> next = visit(at, photoshop_block_at(data, at));
        if (!next) return;
        pos = *next;
    }
}

// Whether a resource id names a thumbnail of the picture.
bool is_photoshop_thumbnail(uint16_t id);

// The blocks of `data` in order, up to the first that runs past the end or has no signature.
// Nothing when not even the first block can be read.
std::optional<PhotoshopResources> read_photoshop_resources(std::span<const uint8_t> data);

// The bytes of `resources`: each block in the layout above with its sizes and padding, then the
// tail.
std::vector<uint8_t> write_photoshop_resources(const PhotoshopResources& resources);

}  // namespace pixveil
