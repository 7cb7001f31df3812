// Photoshop image resource blocks; see photoshop_resources.h.
#include "fileio/photoshop_resources.h"

#include <algorithm>
#include <cstring>

namespace pixveil {

namespace {

// Reads four bytes without a bounds check; the caller makes sure that they lie inside `b`.
uint32_t be32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Appends the low `size` bytes of `value`, highest first: 0x040C with size 2 becomes 04 0C.
void put_be(std::vector<uint8_t>& out, uint32_t value, int size) {
    for (int i = size - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

std::optional<PhotoshopBlockExtent> photoshop_block_at(std::span<const uint8_t> data, size_t pos) {
    const size_t size = data.size();
    // Signature, id and the name's length byte make 7 bytes, all read before the next size check.
    // Testing `pos > size` first keeps the subtraction from wrapping.
    if (pos > size || size - pos < 7 || !starts_with_photoshop_signature(data.subspan(pos))) {
        return std::nullopt;
    }
    PhotoshopBlockExtent block;
    block.id = uint16_t(data[pos + 4] << 8 | data[pos + 5]);
    size_t at = pos + 6;
    // The name's length byte and characters take an even number of bytes.
    const size_t name_field = (size_t(data[at]) + 2) & ~size_t(1);
    // The name field and the 4-byte data size must both fit. The field takes 2 bytes for an empty
    // name, 4 for three characters and 6 for four.
    if (size - at < name_field + 4) return std::nullopt;
    at += name_field;
    const uint64_t data_size = be32(data, at);
    at += 4;
    // Compared with what is left instead of being added to `at` first, so a huge size in the data
    // can't push the position past the end.
    if (data_size > size - at) return std::nullopt;
    block.data_begin = at;
    block.data_size = size_t(data_size);
    at += block.data_size;
    // Padding to an even size; a writer may leave it out after the last block.
    if (data_size % 2 == 1 && at < size) ++at;
    block.end = at;
    return block;
}

bool is_photoshop_thumbnail(uint16_t id) {
    return id == kPhotoshopThumbnail || id == kPhotoshopThumbnailOld;
}

bool starts_with_photoshop_signature(std::span<const uint8_t> data) {
    if (data.size() < 4) return false;
    for (const char* signature : {"8BIM", "MeSa", "PHUT", "AgHg", "DCSR"}) {
        if (std::memcmp(data.data(), signature, 4) == 0) return true;
    }
    return false;
}

std::optional<PhotoshopResources> read_photoshop_resources(std::span<const uint8_t> data) {
    PhotoshopResources resources;
    size_t pos = 0;
    while (pos < data.size()) {
        const std::optional<PhotoshopBlockExtent> extent = photoshop_block_at(data, pos);
        // Everything from here on becomes the tail, even if readable blocks follow later. A block
        // that is read moves `pos` on by at least 12 bytes, so the loop ends.
        if (!extent) break;
        PhotoshopResource block;
        std::copy_n(data.begin() + std::ptrdiff_t(pos), 4, block.signature);
        block.id = extent->id;
        const auto name = data.begin() + std::ptrdiff_t(pos + 7);
        // The extent check has already shown that the length byte and the whole name lie inside
        // `data`.
        block.name.assign(name, name + data[pos + 6]);
        const auto begin = data.begin() + std::ptrdiff_t(extent->data_begin);
        block.data.assign(begin, begin + std::ptrdiff_t(extent->data_size));
        resources.blocks.push_back(std::move(block));
        pos = extent->end;
    }
    if (resources.blocks.empty()) return std::nullopt;
    resources.tail.assign(data.begin() + std::ptrdiff_t(pos), data.end());
    return resources;
}

std::vector<uint8_t> write_photoshop_resources(const PhotoshopResources& resources) {
    std::vector<uint8_t> out;
    for (const PhotoshopResource& block : resources.blocks) {
        out.insert(out.end(), std::begin(block.signature), std::end(block.signature));
        put_be(out, block.id, 2);
        // A name longer than a length byte can say is cut to fit, as it could never have been
        // read that long.
        const size_t name_length = std::min<size_t>(block.name.size(), 255);
        out.push_back(uint8_t(name_length));
        out.insert(out.end(), block.name.begin(), block.name.begin() + std::ptrdiff_t(name_length));
        // The length byte counts towards the even size, so it is a name of even length that needs
        // the zero; an empty name is written as two zeros.
        if (name_length % 2 == 0) out.push_back(0);
        put_be(out, uint32_t(block.data.size()), 4);
        out.insert(out.end(), block.data.begin(), block.data.end());
        // Written after the last block too, so a list read without its final padding comes back
        // one byte longer.
        if (block.data.size() % 2 == 1) out.push_back(0);
    }
    out.insert(out.end(), resources.tail.begin(), resources.tail.end());
    return out;
}

}  // namespace pixveil
