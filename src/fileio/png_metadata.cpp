// Capturing and inserting PNG metadata chunks; see png_metadata.h.
#include "fileio/png_metadata.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>

#include "editing/picture_memory.h"

namespace pixveil {

namespace {

// A chunk is 4 bytes of length, 4 of type, the data and 4 of CRC.
constexpr uint64_t kChunkOverhead = 12;

uint32_t read_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool has_png_signature(std::span<const uint8_t> bytes) {
    return bytes.size() >= kPngSignature.size() &&
           std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

bool type_is(const uint8_t* type, std::string_view name) {
    return std::memcmp(type, name.data(), 4) == 0;
}

bool is_kept_type(const uint8_t* type) {
    return std::any_of(kKeptPngChunkTypes.begin(), kKeptPngChunkTypes.end(),
                       [type](std::string_view kept) { return type_is(type, kept); });
}

// Walks the chunks after the signature. `visit(pos, end, type)` is called for every chunk that
// fits wholly in `bytes` and comes before the end chunk; it returns false to stop the walk.
// The walk also stops at the end chunk and at a chunk that runs past the end of the data. All
// arithmetic is 64-bit, so no length field can wrap an offset around.
template <typename Visit>
void walk_chunks(std::span<const uint8_t> bytes, Visit visit) {
    uint64_t pos = kPngSignature.size();
    const uint64_t size = bytes.size();
    while (pos + 8 <= size) {
        const uint8_t* head = bytes.data() + pos;
        const uint64_t end = pos + kChunkOverhead + read_be32(head);
        if (end > size) return;  // runs past the end of the data
        if (type_is(head + 4, "IEND")) return;
        if (!visit(pos, end, head + 4)) return;
        pos = end;
    }
}

// The CRC-32 of ISO 3309 / ITU-T V.42 (reflected polynomial 0xEDB88320), table-driven.
struct CrcTable {
    uint32_t entries[256];
    constexpr CrcTable() : entries() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
    }
};
constexpr CrcTable kCrcTable;

uint32_t crc_update(uint32_t crc, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        crc = kCrcTable.entries[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void append_be32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

}  // namespace

std::vector<std::vector<uint8_t>> capture_png_metadata(std::span<const uint8_t> file) {
    std::vector<std::vector<uint8_t>> chunks;
    if (!has_png_signature(file)) return chunks;
    walk_chunks(file, [&](uint64_t pos, uint64_t end, const uint8_t* type) {
        if (is_kept_type(type)) chunks.emplace_back(file.begin() + pos, file.begin() + end);
        return true;
    });
    return chunks;
}

void visit_png_chunks(
    std::span<const uint8_t> file,
    const std::function<void(std::string_view type, std::span<const uint8_t> data)>& visit) {
    if (!has_png_signature(file)) return;
    walk_chunks(file, [&](uint64_t pos, uint64_t end, const uint8_t* type) {
        visit(std::string_view(reinterpret_cast<const char*>(type), 4),
              file.subspan(pos + 8, end - pos - kChunkOverhead));
        return true;
    });
}

std::vector<uint8_t> insert_png_metadata(std::vector<uint8_t> png,
                                         const std::vector<std::vector<uint8_t>>& chunks) {
    if (chunks.empty() || !has_png_signature(png)) return png;
    std::optional<uint64_t> image_data_pos;
    walk_chunks(png, [&](uint64_t pos, uint64_t, const uint8_t* type) {
        if (!type_is(type, "IDAT")) return true;
        image_data_pos = pos;
        return false;
    });
    if (!image_data_pos) return png;

    size_t inserted = 0;
    for (const auto& chunk : chunks)
        inserted += chunk.size();
    std::vector<uint8_t> out;
    reserve_picture_bytes(out, png.size() + inserted);
    out.insert(out.end(), png.begin(), png.begin() + *image_data_pos);
    for (const auto& chunk : chunks)
        out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + *image_data_pos, png.end());
    return out;
}

uint32_t png_chunk_crc(std::string_view type, std::span<const uint8_t> data) {
    uint32_t crc = 0xFFFFFFFFu;
    crc = crc_update(crc, reinterpret_cast<const uint8_t*>(type.data()), type.size());
    crc = crc_update(crc, data.data(), data.size());
    return crc ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> make_png_chunk(std::string_view type, std::span<const uint8_t> data) {
    assert(type.size() == 4 && "a PNG chunk type is four bytes");
    std::vector<uint8_t> chunk;
    chunk.reserve(data.size() + kChunkOverhead);
    append_be32(chunk, uint32_t(data.size()));
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    append_be32(chunk, png_chunk_crc(type, data));
    return chunk;
}

}  // namespace pixveil
