// Cleaning the XMP packets of an Exif block in place; see exif_xmp.h. All input here is outside
// data: every offset is checked against the block in 64-bit arithmetic, and the directories
// visited are bounded in number and never visited twice.
#include "fileio/exif_xmp.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "fileio/photoshop_resources.h"
#include "fileio/xmp_thumbnail.h"

namespace pixveil {

namespace {

constexpr uint16_t kTagXmlPacket = 700;
constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint64_t kEntrySize = 12;
// Bounds for hostile input: a directory chain, however it links, is cut off here.
constexpr int kMaxDirectories = 64;

class Tiff {
  public:
    Tiff(std::span<const uint8_t> bytes, bool big_endian) : bytes_(bytes), big_(big_endian) {}

    uint64_t size() const { return bytes_.size(); }
    bool fits(uint64_t offset, uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    uint32_t u16(uint64_t at) const {
        const uint8_t* p = bytes_.data() + at;
        return big_ ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
    }
    uint32_t u32(uint64_t at) const {
        const uint8_t* p = bytes_.data() + at;
        return big_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                    : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

  private:
    std::span<const uint8_t> bytes_;
    bool big_;
};

struct Value {
    uint64_t begin;
    uint64_t size;
};

// BYTE, ASCII, SBYTE and UNDEFINED: the types whose values are single bytes, as a packet is
// stored.
bool is_byte_type(uint32_t type) {
    return type == 1 || type == 2 || type == 6 || type == 7;
}

// The XMLPacket values of the directory at `offset` that start inside the block (up to its end
// when they run past it), and the Exif directory and next directory it points at.
void read_directory(const Tiff& tiff, uint64_t offset, std::vector<Value>& values,
                    std::vector<uint64_t>& pending) {
    if (!tiff.fits(offset, 2)) return;
    const uint64_t count = tiff.u16(offset);
    const uint64_t first = offset + 2;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t e = first + i * kEntrySize;
        if (!tiff.fits(e, kEntrySize)) return;  // entries past the end are not read
        const uint32_t tag = tiff.u16(e);
        const uint32_t type = tiff.u16(e + 2);
        const uint64_t n = tiff.u32(e + 4);
        if (tag == kTagXmlPacket && is_byte_type(type) && n > 0) {
            const uint64_t begin = n <= 4 ? e + 8 : tiff.u32(e + 8);
            if (tiff.fits(begin, n)) {
                values.push_back({begin, n});
            } else if (tiff.fits(begin, 1)) {
                // A packet cut short by the end of the block: a lenient reader still finds
                // what there is of it, a thumbnail's first rows among it.
                values.push_back({begin, tiff.size() - begin});
            }
        } else if (tag == kTagExifIfd && n >= 1 && (type == 4 || type == 13)) {
            pending.push_back(tiff.u32(e + 8));
        }
    }
    const uint64_t link = first + count * kEntrySize;
    if (tiff.fits(link, 4) && tiff.u32(link) != 0) pending.push_back(tiff.u32(link));
}

// A packet as it may go out in `size` bytes: cleaned and padded with spaces, or all spaces
// when it cannot be read or its cleaned form would not fit.
std::string packet_for_saved_file(std::string_view packet) {
    const std::optional<std::string> cleaned = xmp_for_saved_file(packet);
    std::string out = cleaned && cleaned->size() <= packet.size() ? *cleaned : std::string();
    out.resize(packet.size(), ' ');
    return out;
}

}  // namespace

std::vector<uint8_t> exif_with_xmp_cleaned(std::span<const uint8_t> exif) {
    std::vector<uint8_t> out(exif.begin(), exif.end());
    static constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
    const size_t base =
        exif.size() >= 6 && std::equal(kExifPrefix, kExifPrefix + 6, exif.begin()) ? 6 : 0;
    const std::span<const uint8_t> block = exif.subspan(base);
    if (block.size() < 8) return out;
    bool big_endian = false;
    if (std::memcmp(block.data(), "MM\x00\x2A", 4) == 0) {
        big_endian = true;
    } else if (std::memcmp(block.data(), "II\x2A\x00", 4) != 0) {
        return out;
    }
    const Tiff tiff(block, big_endian);

    std::vector<Value> values;
    std::vector<uint64_t> pending = {tiff.u32(4)};
    std::set<uint64_t> visited;
    while (!pending.empty() && int(visited.size()) < kMaxDirectories) {
        const uint64_t offset = pending.back();
        pending.pop_back();
        if (visited.insert(offset).second) read_directory(tiff, offset, values, pending);
    }

    // Each value is read from the bytes as already cleaned, so that values which overlap (only
    // a damaged or hostile block has such) cannot bring back what an earlier one removed.
    uint8_t* data = out.data() + base;
    const auto clean = [](uint8_t* at, size_t size) {
        const std::string_view packet(reinterpret_cast<const char*>(at), size);
        const std::string cleaned = packet_for_saved_file(packet);
        std::memcpy(at, cleaned.data(), cleaned.size());
    };
    for (const Value& v : values)
        clean(data + v.begin, size_t(v.size));

    // Photoshop resource blocks kept under IFD0's "Photoshop" tag may hold an XMP packet too;
    // like their thumbnails (see exif_preview.h) they are found by their own syntax.
    for_each_photoshop_signature(
        out,
        [&](size_t at, const std::optional<PhotoshopBlockExtent>& block) -> std::optional<size_t> {
            if (block && block->id == kPhotoshopXmp) {
                clean(out.data() + block->data_begin, block->data_size);
                return block->end;
            }
            if (!block && out.size() - at >= 6 &&
                uint16_t(out[at + 4] << 8 | out[at + 5]) == kPhotoshopXmp) {
                // An XMP block that runs past the end: all of what is there goes.
                clean(out.data() + at, out.size() - at);
                return std::nullopt;
            }
            return at + 1;  // other blocks are searched through: their data may nest more
        });
    return out;
}

}  // namespace pixveil
