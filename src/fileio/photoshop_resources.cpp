// Photoshop image resource blocks; see photoshop_resources.h.
#include "fileio/photoshop_resources.h"

#include <algorithm>
#include <cstring>

namespace pixveil {

namespace {

uint32_t be32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void put_be(std::vector<uint8_t>& out, uint32_t value, int size) {
    for (int i = size - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The block starting at `pos`, and where the next one starts; nothing when it is not whole.
std::optional<PhotoshopResource> read_block(std::span<const uint8_t> data, size_t& pos) {
    const size_t size = data.size();
    size_t at = pos;
    if (size - at < 7 || !starts_with_photoshop_signature(data.subspan(at))) return std::nullopt;
    PhotoshopResource block;
    std::copy_n(data.begin() + std::ptrdiff_t(at), 4, block.signature);
    block.id = uint16_t(data[at + 4] << 8 | data[at + 5]);
    at += 6;
    // The name's length byte and characters take an even number of bytes.
    const size_t name_length = data[at];
    const size_t name_field = (1 + name_length + 1) & ~size_t(1);
    if (size - at < name_field + 4) return std::nullopt;
    block.name.assign(data.begin() + std::ptrdiff_t(at + 1),
                      data.begin() + std::ptrdiff_t(at + 1 + name_length));
    at += name_field;
    const uint64_t data_size = be32(data, at);
    at += 4;
    if (data_size > size - at) return std::nullopt;
    block.data.assign(data.begin() + std::ptrdiff_t(at),
                      data.begin() + std::ptrdiff_t(at + size_t(data_size)));
    at += size_t(data_size);
    // Padding to an even size; a writer may leave it out after the last block.
    if (data_size % 2 == 1 && at < size) ++at;
    pos = at;
    return block;
}

}  // namespace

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
        std::optional<PhotoshopResource> block = read_block(data, pos);
        if (!block) break;
        resources.blocks.push_back(std::move(*block));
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
        if (name_length % 2 == 0) out.push_back(0);
        put_be(out, uint32_t(block.data.size()), 4);
        out.insert(out.end(), block.data.begin(), block.data.end());
        if (block.data.size() % 2 == 1) out.push_back(0);
    }
    out.insert(out.end(), resources.tail.begin(), resources.tail.end());
    return out;
}

}  // namespace pixveil
