// Reading the sizes a HEIF file's items declare; see heif_item_sizes.h. Only the boxes that
// name items, their types, properties, references and data are read: 'pitm', 'iinf'/'infe',
// 'iprp'/'ipco'/'ipma' (for 'ispe'), 'iref' ('dimg', 'auxl'), 'iloc' and 'idat'.
#include "fileio/heif_item_sizes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "fileio/decode_size_limit.h"
#include "fileio/image_codec.h"

namespace pixveil {

namespace {

// ---------------------------------------------------------------------------------------
// Reading bytes and boxes

// Big-endian fields from a span; a read past the end leaves `ok` false and yields 0.
class FieldReader {
  public:
    explicit FieldReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint64_t read(size_t size) {
        if (!ok_ || bytes_.size() - position_ < size) {
            ok_ = false;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value = value << 8 | bytes_[position_ + i];
        position_ += size;
        return value;
    }
    uint32_t u8() { return uint32_t(read(1)); }
    uint32_t u16() { return uint32_t(read(2)); }
    uint32_t u32() { return uint32_t(read(4)); }
    void skip(size_t size) {
        if (!ok_ || bytes_.size() - position_ < size) {
            ok_ = false;
            return;
        }
        position_ += size;
    }
    bool ok() const { return ok_; }
    std::span<const uint8_t> rest() const {
        return ok_ ? bytes_.subspan(position_) : bytes_.last(0);
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    bool ok_ = true;
};

struct Box {
    uint32_t type = 0;
    std::span<const uint8_t> payload;  // after the size and type (and a 64-bit size)
};

constexpr uint32_t fourcc(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// The boxes one after another in `bytes`; false when one overruns them.
bool split_boxes(std::span<const uint8_t> bytes, std::vector<Box>& boxes) {
    while (!bytes.empty()) {
        FieldReader reader(bytes);
        uint64_t size = reader.u32();
        const uint32_t type = reader.u32();
        size_t header = 8;
        if (size == 1) {
            size = reader.read(8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size();  // to the end of the enclosing box or file
        }
        if (!reader.ok() || size < header || size > bytes.size()) return false;
        boxes.push_back({type, bytes.subspan(header, size_t(size) - header)});
        bytes = bytes.subspan(size_t(size));
    }
    return true;
}

const Box* find_box(const std::vector<Box>& boxes, uint32_t type) {
    const auto it =
        std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.type == type; });
    return it == boxes.end() ? nullptr : &*it;
}

// ---------------------------------------------------------------------------------------
// The items

struct Extent {
    uint64_t offset = 0;
    uint64_t length = 0;  // 0: to the end of the data
};

struct ItemLocation {
    uint32_t construction_method = 0;  // 0 in the file, 1 in 'idat'
    uint64_t base_offset = 0;
    std::vector<Extent> extents;
};

struct Items {
    std::optional<uint32_t> primary;
    std::map<uint32_t, uint32_t> types;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> ispe;  // item -> (width, height)
    std::map<uint32_t, std::vector<uint32_t>> derived_from;  // 'dimg': item -> its inputs
    std::map<uint32_t, std::vector<uint32_t>> auxiliaries;   // 'auxl' reversed: item -> aux
    std::map<uint32_t, ItemLocation> locations;
    std::span<const uint8_t> idat;
};

// A FullBox's version, its flags skipped.
uint32_t full_box_version(FieldReader& reader) {
    const uint32_t version = reader.u8();
    reader.skip(3);
    return version;
}

bool read_pitm(const Box& box, Items& items) {
    FieldReader r(box.payload);
    const uint32_t version = full_box_version(r);
    items.primary = version == 0 ? r.u16() : r.u32();
    return r.ok();
}

bool read_iinf(const Box& box, Items& items) {
    FieldReader r(box.payload);
    const uint32_t version = full_box_version(r);
    r.skip(version == 0 ? 2 : 4);  // the entry count: the 'infe' boxes that follow tell
    std::vector<Box> entries;
    if (!r.ok() || !split_boxes(r.rest(), entries)) return false;
    for (const Box& entry : entries) {
        if (entry.type != fourcc("infe")) continue;
        FieldReader e(entry.payload);
        const uint32_t v = full_box_version(e);
        if (v < 2) continue;  // versions 0 and 1 carry no item type: no picture
        const uint32_t id = v == 2 ? e.u16() : e.u32();
        e.skip(2);  // protection index
        const uint32_t type = e.u32();
        if (!e.ok()) return false;
        items.types[id] = type;
    }
    return true;
}

bool read_iprp(const Box& box, Items& items) {
    std::vector<Box> children, properties;
    if (!split_boxes(box.payload, children)) return false;
    const Box* ipco = find_box(children, fourcc("ipco"));
    if (ipco == nullptr || !split_boxes(ipco->payload, properties)) return false;
    for (const Box& ipma : children) {
        if (ipma.type != fourcc("ipma")) continue;
        FieldReader r(ipma.payload);
        const uint32_t version = r.u8();
        const uint32_t flags = uint32_t(r.read(3));
        const uint32_t count = r.u32();
        for (uint32_t i = 0; i < count && r.ok(); ++i) {
            const uint32_t id = version < 1 ? r.u16() : r.u32();
            const uint32_t associations = r.u8();
            for (uint32_t a = 0; a < associations && r.ok(); ++a) {
                // The top bit says whether the property is essential; the rest is its index
                // from 1 among the 'ipco' boxes (0: none).
                const uint32_t index = (flags & 1) != 0 ? r.u16() & 0x7FFF : r.u8() & 0x7F;
                if (index == 0 || index > properties.size()) continue;
                const Box& property = properties[index - 1];
                if (property.type != fourcc("ispe")) continue;
                FieldReader p(property.payload);
                full_box_version(p);
                const uint32_t width = p.u32(), height = p.u32();
                if (!p.ok()) return false;
                // An item given several sizes is checked by the largest side of each: libheif
                // takes the first, another reader may take the last.
                const auto [at, added] = items.ispe.try_emplace(id, width, height);
                if (!added) {
                    at->second = {std::max(at->second.first, width),
                                  std::max(at->second.second, height)};
                }
            }
        }
        if (!r.ok()) return false;
    }
    return true;
}

bool read_iref(const Box& box, Items& items) {
    FieldReader r(box.payload);
    const uint32_t version = full_box_version(r);
    std::vector<Box> references;
    if (!r.ok() || !split_boxes(r.rest(), references)) return false;
    const size_t id_size = version == 0 ? 2 : 4;
    for (const Box& reference : references) {
        const bool dimg = reference.type == fourcc("dimg");
        if (!dimg && reference.type != fourcc("auxl")) continue;
        FieldReader e(reference.payload);
        const auto from = uint32_t(e.read(id_size));
        const uint32_t count = e.u16();
        for (uint32_t i = 0; i < count && e.ok(); ++i) {
            const auto to = uint32_t(e.read(id_size));
            if (dimg) {
                items.derived_from[from].push_back(to);
            } else {
                items.auxiliaries[to].push_back(from);
            }
        }
        if (!e.ok()) return false;
    }
    return true;
}

bool read_iloc(const Box& box, Items& items) {
    FieldReader r(box.payload);
    const uint32_t version = full_box_version(r);
    if (version > 2) return false;
    const uint32_t sizes = r.u16();
    const size_t offset_size = sizes >> 12, length_size = (sizes >> 8) & 15;
    const size_t base_offset_size = (sizes >> 4) & 15;
    const size_t index_size = version >= 1 ? sizes & 15 : 0;
    for (const size_t s : {offset_size, length_size, base_offset_size, index_size}) {
        if (s != 0 && s != 4 && s != 8) return false;
    }
    const uint32_t count = version < 2 ? r.u16() : r.u32();
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        const uint32_t id = version < 2 ? r.u16() : r.u32();
        ItemLocation location;
        if (version >= 1) location.construction_method = r.u16() & 15;
        r.skip(2);  // data reference index
        location.base_offset = r.read(base_offset_size);
        const uint32_t extents = r.u16();
        // Extents whose fields are all of size 0 take no bytes: one stands for them all, so
        // that a count of 65535 of them on each of thousands of items costs nothing.
        const bool empty_extents = index_size + offset_size + length_size == 0;
        const uint32_t read_extents = empty_extents ? std::min(extents, 1u) : extents;
        for (uint32_t e = 0; e < read_extents && r.ok(); ++e) {
            r.skip(index_size);
            Extent extent;
            extent.offset = r.read(offset_size);
            extent.length = r.read(length_size);
            location.extents.push_back(extent);
        }
        items.locations[id] = std::move(location);
    }
    return r.ok();
}

// The first `wanted` bytes of an item's data (fewer if it holds fewer), or nothing when they
// cannot be found.
std::optional<std::vector<uint8_t>> item_data(const Items& items, uint32_t id,
                                              std::span<const uint8_t> file, size_t wanted) {
    const auto it = items.locations.find(id);
    if (it == items.locations.end()) return std::nullopt;
    const ItemLocation& location = it->second;
    std::span<const uint8_t> source;
    if (location.construction_method == 0) {
        source = file;
    } else if (location.construction_method == 1) {
        source = items.idat;
    } else {
        return std::nullopt;
    }
    std::vector<uint8_t> data;
    for (const Extent& extent : location.extents) {
        if (data.size() >= wanted) break;
        const uint64_t start = location.base_offset + extent.offset;
        if (start < location.base_offset || start > source.size()) return std::nullopt;
        const uint64_t available = source.size() - start;
        const uint64_t length = extent.length == 0 ? available : extent.length;
        if (length > available) return std::nullopt;
        const size_t take = size_t(std::min<uint64_t>(length, wanted - data.size()));
        data.insert(data.end(), source.begin() + ptrdiff_t(start),
                    source.begin() + ptrdiff_t(start + take));
    }
    return data;
}

// The canvas size a grid ('grid') or overlay ('iovl') item's data states.
std::optional<std::pair<uint32_t, uint32_t>> canvas_size(std::span<const uint8_t> data,
                                                         bool overlay) {
    FieldReader r(data);
    r.skip(1);  // version
    const uint32_t flags = r.u8();
    r.skip(overlay ? 8 : 2);  // the four 16-bit fill values, or the rows and columns
    const size_t field = (flags & 1) != 0 ? 4 : 2;
    const auto width = uint32_t(r.read(field)), height = uint32_t(r.read(field));
    if (!r.ok()) return std::nullopt;
    return std::pair{width, height};
}

std::string item_type_text(uint32_t type) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((type >> shift) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

// The side of the largest square picture within the decoded-size limit.
uint32_t largest_square_side() {
    return uint32_t(std::sqrt(double(kMaxDecodedBytes / 4)));
}

}  // namespace

HeifSizeCheck check_heif_item_sizes(std::span<const uint8_t> bytes, std::string& error) {
    const HeifSizeCheck unreadable{true, largest_square_side()};
    std::vector<Box> top;
    split_boxes(bytes, top);  // a damaged box after 'meta' does not hide it
    const Box* meta = find_box(top, fourcc("meta"));
    if (meta == nullptr) return unreadable;
    FieldReader meta_reader(meta->payload);
    full_box_version(meta_reader);
    std::vector<Box> boxes;
    if (!meta_reader.ok() || !split_boxes(meta_reader.rest(), boxes)) return unreadable;

    Items items;
    bool read = true;
    for (const Box& box : boxes) {
        if (box.type == fourcc("pitm")) read = read && read_pitm(box, items);
        if (box.type == fourcc("iinf")) read = read && read_iinf(box, items);
        if (box.type == fourcc("iprp")) read = read && read_iprp(box, items);
        if (box.type == fourcc("iref")) read = read && read_iref(box, items);
        if (box.type == fourcc("iloc")) read = read && read_iloc(box, items);
        if (box.type == fourcc("idat")) items.idat = box.payload;
    }
    if (!read || !items.primary) return unreadable;

    // Every size any item declares, for the side limit; the canvases read on the way.
    HeifSizeCheck check{true, 0};
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> canvases;
    bool complete = true;  // every canvas could be read
    for (const auto& [id, size] : items.ispe)
        check.side_limit = std::max({check.side_limit, size.first, size.second});
    for (const auto& [id, type] : items.types) {
        const bool overlay = type == fourcc("iovl");
        if (!overlay && type != fourcc("grid")) continue;
        const std::optional<std::vector<uint8_t>> data = item_data(items, id, bytes, 20);
        const auto size = data ? canvas_size(*data, overlay) : std::nullopt;
        if (!size) {
            complete = false;
            continue;
        }
        canvases[id] = *size;
        check.side_limit = std::max({check.side_limit, size->first, size->second});
    }

    // The primary item, what it is derived from and their auxiliary pictures: what decoding
    // it decodes. A reference loop ends at the items already seen.
    std::vector<uint32_t> pending = {*items.primary};
    std::set<uint32_t> seen;
    while (!pending.empty()) {
        const uint32_t id = pending.back();
        pending.pop_back();
        if (!seen.insert(id).second) continue;
        for (const auto* links : {&items.derived_from, &items.auxiliaries}) {
            const auto it = links->find(id);
            if (it != links->end())
                pending.insert(pending.end(), it->second.begin(), it->second.end());
        }
        const auto type = items.types.find(id);
        const std::string name = type == items.types.end() ? "" : item_type_text(type->second);
        const auto check_size = [&](const std::string& what, std::pair<uint32_t, uint32_t> size) {
            std::string reason;
            if (size.first == 0 || size.second == 0 ||
                check_decoded_size(size.first, size.second, reason))
                return true;
            error = what + " of item " + std::to_string(id) + " ('" + name + "'): " + reason;
            return false;
        };
        const auto ispe = items.ispe.find(id);
        if (ispe != items.ispe.end() && !check_size("the picture size", ispe->second)) return {};
        const auto canvas = canvases.find(id);
        if (canvas != canvases.end() &&
            !check_size(name == "iovl" ? "the overlay canvas" : "the grid canvas", canvas->second))
            return {};
        // A coded picture without a stated size decodes to whatever size its stream holds.
        if (ispe == items.ispe.end() && canvas == canvases.end()) complete = false;
    }
    if (!complete) return unreadable;
    // A coded picture may be a little larger than its 'ispe' states: HEVC codes whole blocks of
    // up to 64 pixels and crops the rest away, so a tile of 98 x 64 is coded 104 x 64. The
    // longest side is rounded up to whole such blocks, then one more, within the int libheif
    // takes.
    constexpr uint32_t kCodingBlock = 64;
    const uint32_t longest = std::min<uint32_t>(check.side_limit, INT32_MAX - kCodingBlock);
    check.side_limit = (longest + kCodingBlock - 1) / kCodingBlock * kCodingBlock + 1;
    return check;
}

}  // namespace pixveil
