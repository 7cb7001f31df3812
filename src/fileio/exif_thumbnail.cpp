// Exif thumbnail removal; see exif_thumbnail.h.
//
// The block is never re-laid out: the thumbnail's bytes are overwritten with zeros in place and
// only a zeroed tail is cut off. Re-serialising the structure would move data that maker notes
// and other private tags address by absolute offset, which no parser can know about.
#include "fileio/exif_thumbnail.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>

#include "fileio/png_metadata.h"

namespace pixveil {

namespace {

// ---- Reading the TIFF structure

constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint16_t kTagGpsIfd = 0x8825;
constexpr uint16_t kTagInteropIfd = 0xA005;
constexpr uint16_t kTagStripOffsets = 0x0111;
constexpr uint16_t kTagStripByteCounts = 0x0117;
constexpr uint16_t kTagTileOffsets = 0x0144;
constexpr uint16_t kTagTileByteCounts = 0x0145;
constexpr uint16_t kTagJpegOffset = 0x0201;  // JPEGInterchangeFormat
constexpr uint16_t kTagJpegLength = 0x0202;  // JPEGInterchangeFormatLength

// Bounds for hostile input: directory chains and nesting are cut off here.
constexpr int kMaxChainedDirectories = 32;
constexpr int kMaxNesting = 4;

constexpr size_t kEntrySize = 12;

struct Range {
    uint64_t begin;
    uint64_t end;  // exclusive
};

class TiffReader {
  public:
    TiffReader(std::span<const uint8_t> tiff, bool big_endian)
        : tiff_(tiff), big_endian_(big_endian) {}

    uint64_t size() const { return tiff_.size(); }

    bool fits(uint64_t offset, uint64_t length) const {
        return offset <= tiff_.size() && length <= tiff_.size() - offset;
    }
    uint16_t u16(uint64_t offset) const {
        const uint8_t* p = tiff_.data() + offset;
        return big_endian_ ? uint16_t((p[0] << 8) | p[1]) : uint16_t((p[1] << 8) | p[0]);
    }
    uint32_t u32(uint64_t offset) const {
        const uint8_t* p = tiff_.data() + offset;
        return big_endian_ ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                 (uint32_t(p[2]) << 8) | uint32_t(p[3])
                           : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) |
                                 (uint32_t(p[1]) << 8) | uint32_t(p[0]);
    }

    // Bytes of one value of a TIFF field type; 0 for a type this reader does not know.
    static uint64_t type_size(uint16_t type) {
        switch (type) {
            case 1:
            case 2:
            case 6:
            case 7:
                return 1;  // BYTE, ASCII, SBYTE, UNDEFINED
            case 3:
            case 8:
                return 2;  // SHORT, SSHORT
            case 4:
            case 9:
            case 11:
            case 13:
                return 4;  // LONG, SLONG, FLOAT, IFD
            case 5:
            case 10:
            case 12:
                return 8;  // RATIONAL, SRATIONAL, DOUBLE
            default:
                return 0;
        }
    }

    // One directory entry at `entry`.
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        uint64_t value_offset;  // where the value lies: inside the entry, or out of line
        uint64_t value_size;    // 0 when the type is unknown
        bool out_of_line;
    };
    Entry entry(uint64_t at) const {
        Entry e{};
        e.tag = u16(at);
        e.type = u16(at + 2);
        e.count = u32(at + 4);
        e.value_size = type_size(e.type) * e.count;
        e.out_of_line = e.value_size > 4;
        e.value_offset = e.out_of_line ? u32(at + 8) : at + 8;
        return e;
    }

    // The i-th integer of a SHORT or LONG field, if it lies inside the block.
    std::optional<uint32_t> integer(const Entry& e, uint64_t i) const {
        if (i >= e.count) return std::nullopt;
        if (e.type == 3) {
            if (!fits(e.value_offset + 2 * i, 2)) return std::nullopt;
            return u16(e.value_offset + 2 * i);
        }
        if (e.type == 4 || e.type == 13) {
            if (!fits(e.value_offset + 4 * i, 4)) return std::nullopt;
            return u32(e.value_offset + 4 * i);
        }
        return std::nullopt;
    }

  private:
    std::span<const uint8_t> tiff_;
    bool big_endian_;
};

// Range of a directory at `offset` holding its entry count, the entries and the next link.
std::optional<Range> directory_range(const TiffReader& tiff, uint64_t offset) {
    if (!tiff.fits(offset, 2)) return std::nullopt;
    const uint64_t length = 2 + kEntrySize * tiff.u16(offset) + 4;
    if (!tiff.fits(offset, length)) return std::nullopt;
    return Range{offset, offset + length};
}

// Records the ranges that the directory at `offset` occupies: its table and its out-of-line
// values, and, with `follow_subdirectories`, the same for the Exif, GPS and interoperability
// directories it points at.
void collect_directory(const TiffReader& tiff, uint64_t offset, bool follow_subdirectories,
                       int depth, std::set<uint64_t>& visited, std::vector<Range>& ranges) {
    if (depth > kMaxNesting || !visited.insert(offset).second) return;
    const std::optional<Range> table = directory_range(tiff, offset);
    if (!table) return;
    ranges.push_back(*table);
    const uint16_t count = tiff.u16(offset);
    for (uint16_t i = 0; i < count; ++i) {
        const TiffReader::Entry e = tiff.entry(offset + 2 + kEntrySize * i);
        if (e.out_of_line) {
            const uint64_t begin = std::min<uint64_t>(e.value_offset, tiff.size());
            const uint64_t end = std::min<uint64_t>(e.value_offset + e.value_size, tiff.size());
            if (begin < end) ranges.push_back({begin, end});
        }
        const bool subdirectory =
            e.tag == kTagExifIfd || e.tag == kTagGpsIfd || e.tag == kTagInteropIfd;
        if (follow_subdirectories && subdirectory) {
            if (const std::optional<uint32_t> target = tiff.integer(e, 0)) {
                collect_directory(tiff, *target, true, depth + 1, visited, ranges);
            }
        }
    }
}

// Adds the image data that a thumbnail directory points at: a JPEG stream, strips or tiles.
void collect_thumbnail_data(const TiffReader& tiff, uint64_t offset, std::vector<Range>& ranges) {
    const uint16_t count = tiff.u16(offset);
    std::optional<TiffReader::Entry> jpeg_offset, jpeg_length, offsets, counts;
    for (uint16_t i = 0; i < count; ++i) {
        const TiffReader::Entry e = tiff.entry(offset + 2 + kEntrySize * i);
        switch (e.tag) {
            case kTagJpegOffset:
                jpeg_offset = e;
                break;
            case kTagJpegLength:
                jpeg_length = e;
                break;
            case kTagStripOffsets:
            case kTagTileOffsets:
                offsets = e;
                break;
            case kTagStripByteCounts:
            case kTagTileByteCounts:
                counts = e;
                break;
            default:
                break;
        }
    }
    const auto add = [&](uint64_t begin, uint64_t length) {
        begin = std::min(begin, tiff.size());
        const uint64_t end = std::min(begin + length, tiff.size());
        if (begin < end) ranges.push_back({begin, end});
    };
    if (jpeg_offset) {
        const std::optional<uint32_t> begin = tiff.integer(*jpeg_offset, 0);
        // Without a usable length the stream is taken to run to the end of the block: the
        // thumbnail then goes, at worst with unreferenced bytes after it.
        const std::optional<uint32_t> length =
            jpeg_length ? tiff.integer(*jpeg_length, 0) : std::nullopt;
        if (begin) add(*begin, length ? uint64_t(*length) : tiff.size());
    }
    if (offsets) {
        // Every offset array entry lies inside the block, so this loop is bounded by its size.
        for (uint64_t i = 0; i < offsets->count; ++i) {
            const std::optional<uint32_t> begin = tiff.integer(*offsets, i);
            if (!begin) break;
            const std::optional<uint32_t> length = counts ? tiff.integer(*counts, i) : std::nullopt;
            add(*begin, length ? uint64_t(*length) : tiff.size());
        }
    }
}

// ---- Range arithmetic, linear after sorting however the ranges overlap

// The union of `ranges` as sorted, disjoint, non-touching ranges.
std::vector<Range> merge(std::vector<Range> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    std::vector<Range> merged;
    for (const Range& r : ranges) {
        if (r.begin >= r.end) continue;
        if (!merged.empty() && r.begin <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, r.end);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

// The parts of the merged ranges `from` that no merged range of `minus` covers.
std::vector<Range> subtract(const std::vector<Range>& from, const std::vector<Range>& minus) {
    std::vector<Range> out;
    size_t j = 0;
    for (Range r : from) {
        while (j < minus.size() && minus[j].end <= r.begin)
            ++j;
        for (size_t k = j; k < minus.size() && minus[k].begin < r.end; ++k) {
            if (minus[k].begin > r.begin) out.push_back({r.begin, minus[k].begin});
            r.begin = std::max(r.begin, minus[k].end);
        }
        if (r.begin < r.end) out.push_back(r);
    }
    return out;
}

// Where the block can end once the zeroed ranges are gone: the zeroed ranges at its end are cut
// off, together with the few unused bytes that writers put after them to align the next item.
uint64_t trimmed_length(uint64_t size, const std::vector<Range>& cleared,
                        const std::vector<Range>& kept) {
    constexpr uint64_t kMaxPadding = 3;
    const auto kept_in = [&](uint64_t begin, uint64_t end) {
        return std::any_of(kept.begin(), kept.end(),
                           [&](const Range& r) { return r.begin < end && begin < r.end; });
    };
    uint64_t length = size;
    for (auto r = cleared.rbegin(); r != cleared.rend(); ++r) {
        if (r->end > length || length - r->end > kMaxPadding || kept_in(r->end, length)) break;
        length = r->begin;
    }
    return std::max<uint64_t>(length, 8);
}

bool starts_with(std::span<const uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

std::vector<uint8_t> exif_without_thumbnail(std::span<const uint8_t> exif) {
    std::vector<uint8_t> out(exif.begin(), exif.end());

    // Offsets count from the TIFF header, which may follow the identifier that JPEG files use.
    const size_t base = starts_with(exif, std::string_view("Exif\0\0", 6)) ? 6 : 0;
    const std::span<const uint8_t> block = exif.subspan(base);
    bool big_endian = false;
    if (starts_with(block, "MM\x00\x2A")) {
        big_endian = true;
    } else if (!starts_with(block, std::string_view("II\x2A\x00", 4))) {
        return out;
    }
    const TiffReader tiff(block, big_endian);
    if (!tiff.fits(0, 8)) return out;
    const uint64_t ifd0 = tiff.u32(4);
    const std::optional<Range> ifd0_table = directory_range(tiff, ifd0);
    if (!ifd0_table) return out;
    const uint64_t link_offset = ifd0_table->end - 4;
    const uint64_t ifd1 = tiff.u32(link_offset);
    if (ifd1 == 0) return out;

    // Everything that stays: the header and IFD0 with its subdirectories.
    std::vector<Range> kept = {{0, 8}};
    std::set<uint64_t> visited;
    collect_directory(tiff, ifd0, true, 0, visited, kept);

    // Everything of the thumbnail chain: IFD1 and any directory chained after it, their values
    // and their image data. A link that leads nowhere readable still gets cleared below.
    std::vector<Range> thumbnail;
    std::set<uint64_t> chain = {ifd0};
    uint64_t next = ifd1;
    for (int i = 0; i < kMaxChainedDirectories && next != 0 && chain.insert(next).second; ++i) {
        const std::optional<Range> table = directory_range(tiff, next);
        if (!table) break;
        std::set<uint64_t> own;
        collect_directory(tiff, next, false, 0, own, thumbnail);
        collect_thumbnail_data(tiff, next, thumbnail);
        next = tiff.u32(table->end - 4);
    }

    uint8_t* data = out.data() + base;
    std::memset(data + link_offset, 0, 4);
    const std::vector<Range> kept_merged = merge(std::move(kept));
    const std::vector<Range> cleared = subtract(merge(std::move(thumbnail)), kept_merged);
    for (const Range& r : cleared)
        std::memset(data + r.begin, 0, size_t(r.end - r.begin));
    out.resize(base + size_t(trimmed_length(block.size(), cleared, kept_merged)));
    return out;
}

std::vector<uint8_t> exif_chunk_without_thumbnail(std::span<const uint8_t> chunk) {
    const std::vector<uint8_t> unchanged(chunk.begin(), chunk.end());
    if (chunk.size() < 12 || std::memcmp(chunk.data() + 4, "eXIf", 4) != 0) return unchanged;
    const uint64_t length = (uint64_t(chunk[0]) << 24) | (uint64_t(chunk[1]) << 16) |
                            (uint64_t(chunk[2]) << 8) | uint64_t(chunk[3]);
    if (length + 12 != chunk.size()) return unchanged;
    const std::span<const uint8_t> data = chunk.subspan(8, size_t(length));
    const std::vector<uint8_t> stripped = exif_without_thumbnail(data);
    if (std::equal(stripped.begin(), stripped.end(), data.begin(), data.end())) return unchanged;
    return make_png_chunk("eXIf", stripped);
}

}  // namespace pixveil
