// Structural checks of TrueType/OpenType data: the header, the table directory and the tables
// the rasteriser reads must all lie inside the bytes.
#include "shell/font_file_check.h"

#include <stb_truetype.h>

#include <optional>

namespace pixveil {

namespace {

// Decides whether one face of a font file can be handed to stb_truetype. The face's table
// directory is found directly or through a collection header, and the tables needed later are
// noted as spans, then checked for presence and minimum length. Numbers are read big-endian
// through helpers that return nothing past the end of the data, which rejects the font.
// stb_truetype comes last because it is given no data length and relies on the earlier checks.
constexpr uint32_t tag(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
           uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3]));
}

// `at` is 64-bit so that a 32-bit offset from the file plus a few bytes cannot wrap round and pass
// the size test.
std::optional<uint32_t> read_u32(std::span<const uint8_t> b, uint64_t at) {
    if (at + 4 > b.size()) return std::nullopt;
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
           uint32_t(b[at + 3]);
}

std::optional<uint16_t> read_u16(std::span<const uint8_t> b, uint64_t at) {
    if (at + 2 > b.size()) return std::nullopt;
    return uint16_t(b[at] << 8 | b[at + 1]);
}

// Offsets count from the start of the data, even for a face inside a collection.
struct TableSpan {
    uint64_t offset = 0;
    uint64_t length = 0;
    bool present = false;
};

}  // namespace

bool is_usable_font(std::span<const uint8_t> bytes, int face_index) {
    if (face_index < 0) return false;
    auto first = read_u32(bytes, 0);
    if (!first) return false;

    uint64_t face_offset = 0;
    if (*first == tag("ttcf")) {
        auto count = read_u32(bytes, 8);
        if (!count || uint32_t(face_index) >= *count) return false;
        // One 4-byte offset per face follows the 12-byte collection header, so face 2 is read at
        // byte 20.
        auto offset = read_u32(bytes, 12 + uint64_t(face_index) * 4);
        if (!offset) return false;
        face_offset = *offset;
    } else if (face_index != 0) {
        return false;
    }

    auto version = read_u32(bytes, face_offset);
    if (!version) return false;
    if (*version != 0x00010000 && *version != tag("true") && *version != tag("OTTO")) {
        return false;
    }
    auto table_count = read_u16(bytes, face_offset + 4);
    if (!table_count) return false;

    TableSpan cmap, head, hhea, hmtx, loca, glyf, cff;
    for (uint32_t i = 0; i < *table_count; ++i) {
        // Entries of 16 bytes follow a 12-byte header: with the face at 0, entry 1 starts at 28,
        // its offset field at 36 and its length at 40.
        const uint64_t entry = face_offset + 12 + uint64_t(i) * 16;
        auto table_tag = read_u32(bytes, entry);
        auto offset = read_u32(bytes, entry + 8);
        auto length = read_u32(bytes, entry + 12);
        if (!table_tag || !offset || !length) return false;
        // Applies to tables of every tag, used here or not; one ending exactly at the last byte
        // passes.
        if (uint64_t(*offset) + *length > bytes.size()) return false;
        TableSpan span{*offset, *length, true};
        switch (*table_tag) {
            case tag("cmap"):
                cmap = span;
                break;
            case tag("head"):
                head = span;
                break;
            case tag("hhea"):
                hhea = span;
                break;
            case tag("hmtx"):
                hmtx = span;
                break;
            case tag("loca"):
                loca = span;
                break;
            case tag("glyf"):
                glyf = span;
                break;
            case tag("CFF "):
                cff = span;
                break;
            default:
                break;
        }
    }
    if (!cmap.present || !head.present || !hhea.present || !hmtx.present) return false;
    // Outlines come either from glyf, which needs loca to locate each glyph, or from CFF alone.
    if (!(glyf.present && loca.present) && !cff.present) return false;
    // The rasteriser reads fixed fields of these tables without looking at their lengths.
    if (head.length < 54 || hhea.length < 36 || cmap.length < 4) return false;
    auto subtable_count = read_u16(bytes, cmap.offset + 2);
    // A 4-byte header and 8 bytes per record: three subtables need a cmap of at least 28 bytes.
    if (!subtable_count || 4 + uint64_t(*subtable_count) * 8 > cmap.length) return false;
    for (uint32_t i = 0; i < *subtable_count; ++i) {
        // Subtable offsets are relative to the cmap table, hence the comparison with its length.
        auto sub = read_u32(bytes, cmap.offset + 4 + uint64_t(i) * 8 + 4);
        if (!sub || uint64_t(*sub) + 4 > cmap.length) return false;
    }

    stbtt_fontinfo info{};
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), face_index);
    if (offset < 0 || uint64_t(offset) != face_offset) return false;
    return stbtt_InitFont(&info, bytes.data(), offset) != 0;
}

}  // namespace pixveil
