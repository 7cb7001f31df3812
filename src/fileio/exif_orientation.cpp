// Reading, applying and resetting the Exif Orientation tag. All input here is outside data:
// every read is bounds-checked in 64-bit arithmetic and every scan moves strictly forward.
#include "fileio/exif_orientation.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "editing/picture_memory.h"
#include "fileio/jpeg_segments.h"

namespace pixveil {

namespace {

// ---- Byte access

constexpr uint16_t kOrientationTag = 274;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

bool starts_with(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool has_fourcc(std::span<const uint8_t> bytes, uint64_t at, const char* fourcc) {
    return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, fourcc, 4) == 0;
}

uint32_t be32(std::span<const uint8_t> b, uint64_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

uint32_t le32(std::span<const uint8_t> b, uint64_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Reads unsigned integers of a TIFF structure in its byte order.
struct TiffReader {
    std::span<const uint8_t> bytes;
    bool big_endian = false;

    uint64_t get(uint64_t at, int size) const {
        uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            const uint64_t byte = bytes[at + (big_endian ? i : size - 1 - i)];
            v = v << 8 | byte;
        }
        return v;
    }
};

// Where one Orientation value sits inside a TIFF structure.
struct OrientationField {
    uint64_t offset = 0;  // of the value, from the start of the structure
    int size = 2;         // 2 for SHORT, 4 for LONG
};

// Every Orientation entry of IFD0 whose value lies inline in the entry, in entry order.
std::vector<OrientationField> orientation_fields(std::span<const uint8_t> tiff, bool& big_endian) {
    std::vector<OrientationField> fields;
    if (tiff.size() < 8) return fields;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        big_endian = false;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        big_endian = true;
    } else {
        return fields;
    }
    const TiffReader r{tiff, big_endian};
    const uint64_t version = r.get(2, 2);

    // Classic TIFF: 2-byte entry count, 12-byte entries with a 4-byte inline value.
    // BigTIFF: 8-byte entry count, 20-byte entries with an 8-byte inline value.
    uint64_t ifd = 0;
    int count_size = 0, entry_size = 0, inline_size = 0, value_at = 0;
    if (version == 42) {
        ifd = r.get(4, 4);
        count_size = 2, entry_size = 12, inline_size = 4, value_at = 8;
    } else if (version == 43) {
        if (tiff.size() < 16 || r.get(4, 2) != 8 || r.get(6, 2) != 0) return fields;
        ifd = r.get(8, 8);
        count_size = 8, entry_size = 20, inline_size = 8, value_at = 12;
    } else {
        return fields;
    }
    if (ifd > tiff.size() || tiff.size() - ifd < uint64_t(count_size)) return fields;
    const uint64_t entries = r.get(ifd, count_size);
    const uint64_t first = ifd + count_size;
    // Entries that would run past the end are not read; the count cannot make the loop run
    // longer than the structure has room for.
    const uint64_t room = (tiff.size() - first) / entry_size;
    const uint64_t n = std::min(entries, room);
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t e = first + i * entry_size;
        if (r.get(e, 2) != kOrientationTag) continue;
        const uint64_t type = r.get(e + 2, 2);
        const uint64_t count = r.get(e + 4, count_size == 2 ? 4 : 8);
        const int size = type == kTypeShort ? 2 : type == kTypeLong ? 4 : 0;
        if (size == 0 || count == 0 || count > uint64_t(inline_size / size)) continue;
        fields.push_back({e + value_at, size});
    }
    return fields;
}

// The TIFF structure inside an Exif block, past an optional "Exif\0\0".
std::span<const uint8_t> tiff_of_exif(std::span<const uint8_t> exif, size_t& skipped) {
    skipped = starts_with(exif, kExifPrefix) ? sizeof kExifPrefix : 0;
    return exif.subspan(skipped);
}

// ---- Finding the Exif block in each container

// JPEG: the first APP1 segment that starts with "Exif\0\0", before the scan data.
std::span<const uint8_t> jpeg_exif(std::span<const uint8_t> f) {
    std::span<const uint8_t> exif;
    visit_jpeg_header_segments(f, [&](uint8_t marker, std::span<const uint8_t> data) {
        if (marker == 0xE1 && starts_with(data, kExifPrefix)) exif = data;
        return exif.empty();
    });
    return exif;
}

// PNG: the first "eXIf" chunk before the end chunk.
std::span<const uint8_t> png_exif(std::span<const uint8_t> f) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!starts_with(f, kSignature)) return {};
    uint64_t pos = 8;
    while (pos + 8 <= f.size()) {
        const uint64_t length = be32(f, pos);
        const uint64_t end = pos + 12 + length;
        if (end > f.size()) return {};
        if (has_fourcc(f, pos + 4, "IEND")) return {};
        if (has_fourcc(f, pos + 4, "eXIf")) return f.subspan(pos + 8, length);
        pos = end;
    }
    return {};
}

// WebP: the first "EXIF" chunk of the RIFF container (present in the extended format).
std::span<const uint8_t> webp_exif(std::span<const uint8_t> f) {
    if (f.size() < 12 || !has_fourcc(f, 0, "RIFF") || !has_fourcc(f, 8, "WEBP")) return {};
    const uint64_t riff_end = std::min<uint64_t>(f.size(), 8 + uint64_t(le32(f, 4)));
    uint64_t pos = 12;
    while (pos + 8 <= riff_end) {
        const uint64_t length = le32(f, pos + 4);
        if (pos + 8 + length > riff_end) return {};
        if (has_fourcc(f, pos, "EXIF")) return f.subspan(pos + 8, length);
        pos += 8 + length + (length & 1);  // chunks are padded to an even size
    }
    return {};
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// ---- Turning pixels

uint32_t load_pixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void store_pixel(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Mirrors every row in place (left and right exchanged).
void mirror_rows(RgbaImage& img) {
    for (uint32_t y = 0; y < img.height; ++y) {
        uint8_t* row = img.pixels.data() + img.offset(0, y);
        for (uint32_t x = 0, mirror = img.width - 1; x < img.width / 2; ++x, --mirror) {
            const uint32_t left = load_pixel(row + size_t(x) * 4);
            store_pixel(row + size_t(x) * 4, load_pixel(row + size_t(mirror) * 4));
            store_pixel(row + size_t(mirror) * 4, left);
        }
    }
}

// Exchanges the rows in place (top and bottom exchanged), a piece of a row at a time through a
// small buffer, at the speed of copying.
void flip_rows(RgbaImage& img) {
    if (img.pixels.empty()) return;  // a picture without columns has rows of no bytes
    const size_t row = size_t(img.width) * 4;
    uint8_t piece[4096];
    for (uint32_t y = 0, mirror = img.height - 1; y < img.height / 2; ++y, --mirror) {
        uint8_t* top = img.pixels.data() + img.offset(0, y);
        uint8_t* bottom = img.pixels.data() + img.offset(0, mirror);
        for (size_t at = 0; at < row; at += sizeof piece) {
            const size_t n = std::min(sizeof piece, row - at);
            std::memcpy(piece, top + at, n);
            std::memcpy(top + at, bottom + at, n);
            std::memcpy(bottom + at, piece, n);
        }
    }
}

// Builds the turned picture: `source_of(x, y)` gives the stored pixel shown at (x, y). The
// picture is made in blocks of kTurnBlock x kTurnBlock pixels: the stored pixels of one block
// lie in as many short runs of the stored rows, all of which stay in the cache while the
// block is made, where a whole row made at once would read a whole stored column.
constexpr uint32_t kTurnBlock = 64;

template <typename SourceOf>
RgbaImage remap(const RgbaImage& in, uint32_t width, uint32_t height, SourceOf source_of) {
    RgbaImage out{width, height, {}};
    resize_picture_bytes(out.pixels, size_t(width) * height * 4);
    const uint8_t* from = in.pixels.data();
    for (uint32_t by = 0; by < height; by += kTurnBlock) {
        const uint32_t y_end = std::min(height, by + kTurnBlock);
        for (uint32_t bx = 0; bx < width; bx += kTurnBlock) {
            const uint32_t x_end = std::min(width, bx + kTurnBlock);
            for (uint32_t y = by; y < y_end; ++y) {
                uint8_t* to = out.pixels.data() + out.offset(0, y);
                for (uint32_t x = bx; x < x_end; ++x) {
                    const auto [sx, sy] = source_of(x, y);
                    std::memcpy(to + size_t(x) * 4, from + in.offset(sx, sy), 4);
                }
            }
        }
    }
    return out;
}

}  // namespace

// ---- Public operations

int read_exif_orientation(std::span<const uint8_t> exif) {
    return read_exif_orientation_tag(exif).value_or(1);
}

std::optional<int> read_exif_orientation_tag(std::span<const uint8_t> exif) {
    size_t skipped = 0;
    const auto tiff = tiff_of_exif(exif, skipped);
    bool big_endian = false;
    const auto fields = orientation_fields(tiff, big_endian);
    if (fields.empty()) return std::nullopt;
    const uint64_t value = TiffReader{tiff, big_endian}.get(fields[0].offset, fields[0].size);
    if (value < 1 || value > 8) return std::nullopt;
    return int(value);
}

int find_exif_orientation(std::span<const uint8_t> file, std::string_view extension) {
    if (equals_ignoring_case(extension, "jpg") || equals_ignoring_case(extension, "jpeg")) {
        return read_exif_orientation(jpeg_exif(file));
    }
    if (equals_ignoring_case(extension, "png")) return read_exif_orientation(png_exif(file));
    if (equals_ignoring_case(extension, "webp")) return read_exif_orientation(webp_exif(file));
    if (equals_ignoring_case(extension, "tif") || equals_ignoring_case(extension, "tiff")) {
        // A TIFF file is itself the structure; a leading "Exif" cannot occur there.
        if (starts_with(file, kExifPrefix)) return 1;
        return read_exif_orientation(file);
    }
    return 1;
}

RgbaImage apply_exif_orientation(RgbaImage image, int orientation) {
    const uint32_t w = image.width, h = image.height;
    using P = std::pair<uint32_t, uint32_t>;
    // Mirroring and the half turn work in place; the other turns swap the sides and need a
    // second buffer.
    switch (orientation) {
        case 2:
            mirror_rows(image);
            return image;
        case 3:
            mirror_rows(image);
            flip_rows(image);
            return image;
        case 4:
            flip_rows(image);
            return image;
        case 5:  // stored row r is shown as column r, stored column c as row c
            return remap(image, h, w, [&](uint32_t x, uint32_t y) { return P{y, x}; });
        case 6:  // stored top row becomes the right column, stored left column the top row
            return remap(image, h, w, [&](uint32_t x, uint32_t y) { return P{y, h - 1 - x}; });
        case 7:  // stored top row becomes the right column, stored left column the bottom row
            return remap(image, h, w, [&](uint32_t x, uint32_t y) {
                return P{w - 1 - y, h - 1 - x};
            });
        case 8:  // stored top row becomes the left column, stored left column the bottom row
            return remap(image, h, w, [&](uint32_t x, uint32_t y) { return P{w - 1 - y, x}; });
        default:
            return image;
    }
}

std::vector<uint8_t> exif_with_orientation_reset(std::span<const uint8_t> exif) {
    std::vector<uint8_t> out(exif.begin(), exif.end());
    size_t skipped = 0;
    const auto tiff = tiff_of_exif(exif, skipped);
    bool big_endian = false;
    // Every Orientation entry is reset, so that no reader that takes a later duplicate turns
    // the picture either.
    for (const OrientationField& field : orientation_fields(tiff, big_endian)) {
        for (int i = 0; i < field.size; ++i) {
            const bool lowest = big_endian ? i == field.size - 1 : i == 0;
            out[skipped + field.offset + i] = lowest ? 1 : 0;
        }
    }
    return out;
}

std::vector<uint8_t> png_exif_chunk_with_orientation_reset(std::span<const uint8_t> chunk) {
    std::vector<uint8_t> out(chunk.begin(), chunk.end());
    if (chunk.size() < 12 || !has_fourcc(chunk, 4, "eXIf")) return out;
    const uint64_t length = be32(chunk, 0);
    if (length + 12 != chunk.size()) return out;
    const auto data = chunk.subspan(8, length);
    const std::vector<uint8_t> patched = exif_with_orientation_reset(data);
    if (std::equal(patched.begin(), patched.end(), data.begin())) return out;
    std::copy(patched.begin(), patched.end(), out.begin() + 8);
    const uint32_t crc = uint32_t(crc32(crc32(0L, Z_NULL, 0), out.data() + 4, uInt(length + 4)));
    out[8 + length] = uint8_t(crc >> 24);
    out[9 + length] = uint8_t(crc >> 16);
    out[10 + length] = uint8_t(crc >> 8);
    out[11 + length] = uint8_t(crc);
    return out;
}

}  // namespace pixveil
