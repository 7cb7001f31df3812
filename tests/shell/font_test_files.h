// Real font bytes for the font tests, found the way the program finds them (fontconfig, "ja"),
// and a font collection made from them, so face indices can be checked.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/system_font_source.h"

namespace pixveil::test {

// The system's Japanese font file, read whole; nothing when fontconfig knows none.
inline const std::optional<std::vector<uint8_t>>& system_japanese_font() {
    static const std::optional<std::vector<uint8_t>> bytes = [] {
        SystemFontSource source;
        std::optional<SystemFontMatch> match = source.find_font_for_language("ja");
        if (!match || match->face_index != 0) return std::optional<std::vector<uint8_t>>{};
        return source.read_file(match->path);
    }();
    return bytes;
}

// A collection ("ttcf") of `faces` faces that all are the single font `ttf`: the font's bytes
// follow the header once, and every face's table directory points at them.
inline std::vector<uint8_t> collection_of(const std::vector<uint8_t>& ttf, uint32_t faces) {
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        b[at] = uint8_t(v >> 24), b[at + 1] = uint8_t(v >> 16), b[at + 2] = uint8_t(v >> 8),
        b[at + 3] = uint8_t(v);
    };
    auto get32 = [](const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
               uint32_t(b[at + 3]);
    };
    const uint32_t header = (12 + 4 * faces + 3) & ~3u;
    std::vector<uint8_t> out(header, 0);
    out.reserve(header + ttf.size());
    for (uint8_t byte : ttf)
        out.push_back(byte);
    put32(out, 0, 0x74746366);  // "ttcf"
    put32(out, 4, 0x00010000);
    put32(out, 8, faces);
    for (uint32_t i = 0; i < faces; ++i)
        put32(out, 12 + 4 * i, header);
    // Table offsets in a collection count from the start of the file.
    const uint32_t tables = uint32_t(ttf[4]) << 8 | ttf[5];
    for (uint32_t t = 0; t < tables; ++t) {
        const size_t record = header + 12 + size_t(t) * 16;
        put32(out, record + 8, get32(out, record + 8) + header);
    }
    return out;
}

}  // namespace pixveil::test
