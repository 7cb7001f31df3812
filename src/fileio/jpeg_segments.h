// Walking the segments that stand before a JPEG file's first scan: the markers with a length
// field, each with its data, in file order. The file is outside data: every length is checked
// against the bytes there are, in 64-bit arithmetic, and the walk only moves forward.
#pragma once

#include <cstdint>
#include <span>

namespace pixveil {

// Calls `visit(marker, data)` for each segment with a length field before the first scan of
// `file`, until `visit` returns false. Fill bytes and the markers without a length field are
// stepped over; the walk stops at the scan, at the end marker, at a byte that is not a marker
// and at a segment that runs past the file. Nothing is visited unless `file` starts with a
// start-of-image marker.
template <typename Visit>
void visit_jpeg_header_segments(std::span<const uint8_t> file, Visit visit) {
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return;
    uint64_t pos = 2;
    while (pos + 4 <= file.size()) {
        if (file[pos] != 0xFF) return;
        const uint8_t marker = file[pos + 1];
        if (marker == 0xFF) {  // fill byte
            pos += 1;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length field
            pos += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return;  // the scan data, or the end
        const uint64_t length = uint64_t(file[pos + 2]) << 8 | file[pos + 3];
        if (length < 2 || pos + 2 + length > file.size()) return;
        const std::span<const uint8_t> data = file.subspan(pos + 4, length - 2);
        pos += 2 + length;
        if (!visit(marker, data)) return;
    }
}

}  // namespace pixveil
