// Embedded JPEG preview removal; see exif_preview.h.
//
// Maker notes have no common structure, so the previews are found by the JPEG syntax itself
// rather than through the many vendor layouts: a stream is recognised by its start marker and a
// first segment whose marker and length make sense, and followed segment by segment to its end.
#include "fileio/exif_preview.h"

#include <algorithm>
#include <cstring>

#include "fileio/photoshop_resources.h"

namespace pixveil {

namespace {

// Markers that may follow the start of a JPEG stream directly: application segments, tables,
// frame headers, restart interval and comments.
bool can_open_a_stream(uint8_t marker) {
    return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xDB || marker == 0xC4 ||
           marker == 0xDD || marker == 0xFE || (marker >= 0xC0 && marker <= 0xCF);
}

// The end of the JPEG stream that starts at `soi`, or 0 when no stream starts there.
size_t stream_end(std::span<const uint8_t> b, size_t soi) {
    const size_t size = b.size();
    if (soi + 6 > size || b[soi] != 0xFF || b[soi + 1] != 0xD8 || b[soi + 2] != 0xFF) return 0;
    if (!can_open_a_stream(b[soi + 3])) return 0;
    const size_t first_length = size_t(b[soi + 4]) << 8 | b[soi + 5];
    if (first_length < 2 || soi + 4 + first_length > size) return 0;

    size_t pos = soi + 2;
    while (pos + 2 <= size) {
        if (b[pos] != 0xFF) return pos;  // the structure breaks off: the stream ends here
        const uint8_t marker = b[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD9) return pos + 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (pos + 4 > size) return size;
        const size_t length = size_t(b[pos + 2]) << 8 | b[pos + 3];
        if (length < 2) return pos;
        pos += 2 + length;
        if (pos > size) return size;
        if (marker != 0xDA) continue;
        // Entropy-coded data runs to the next marker that is neither a stuffed 0xFF nor a
        // restart marker.
        while (pos + 1 < size) {
            if (b[pos] == 0xFF && b[pos + 1] != 0 && !(b[pos + 1] >= 0xD0 && b[pos + 1] <= 0xD7)) {
                break;
            }
            ++pos;
        }
        if (pos + 1 >= size) return size;
    }
    return size;
}

}  // namespace

std::vector<uint8_t> without_embedded_jpeg_streams(std::span<const uint8_t> data) {
    std::vector<uint8_t> out(data.begin(), data.end());
    static constexpr uint8_t kStart[3] = {0xFF, 0xD8, 0xFF};
    size_t pos = 0;
    while (true) {
        const auto found = std::search(out.begin() + std::ptrdiff_t(pos), out.end(),
                                       std::begin(kStart), std::end(kStart));
        if (found == out.end()) break;
        const size_t soi = size_t(found - out.begin());
        const size_t end = stream_end(out, soi);
        if (end == 0) {
            pos = soi + 1;
            continue;
        }
        std::memset(out.data() + soi, 0, end - soi);
        pos = end;
    }
    return out;
}

std::vector<uint8_t> without_embedded_pictures(std::span<const uint8_t> data) {
    std::vector<uint8_t> out = without_embedded_jpeg_streams(data);
    // A Photoshop thumbnail may hold raw pixels rather than a JPEG stream; its block is found by
    // its own syntax wherever the Exif block keeps it (the TIFF "Photoshop" tag of IFD0).
    for_each_photoshop_signature(
        out,
        [&](size_t at, const std::optional<PhotoshopBlockExtent>& block) -> std::optional<size_t> {
            // Other blocks are searched through too: their data may nest more blocks.
            if (block && is_photoshop_thumbnail(block->id)) {
                std::memset(out.data() + block->data_begin, 0, block->data_size);
                return block->end;
            }
            if (!block && out.size() - at >= 6 &&
                is_photoshop_thumbnail(uint16_t(out[at + 4] << 8 | out[at + 5]))) {
                // A thumbnail block that runs past the end: all of what is there goes.
                std::memset(out.data() + at, 0, out.size() - at);
                return std::nullopt;
            }
            return at + 1;
        });
    return out;
}

std::vector<uint8_t> exif_without_embedded_previews(std::span<const uint8_t> exif) {
    return without_embedded_pictures(exif);
}

}  // namespace pixveil
