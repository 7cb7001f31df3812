// Escaping control characters in outside text; see escaped_text.h.
#include "fileio/escaped_text.h"

#include <cstdint>

#include "fileio/utf8_sequence.h"

namespace pixveil {

namespace {

void append_hex(std::string& text, const char* prefix, uint32_t value, int digits) {
    constexpr char kDigits[] = "0123456789abcdef";
    text += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text += kDigits[(value >> shift) & 0xF];
}

// Code points that, shown raw, change how the text around them is laid out: the directional
// marks, embeddings, overrides and isolates (a name "a\u202egnp.exe" reads as "aexe.png") and
// the line and paragraph separators.
bool moves_text_around(uint32_t code_point) {
    return code_point == 0x061C || code_point == 0x200E || code_point == 0x200F ||
           (code_point >= 0x2028 && code_point <= 0x202E) ||
           (code_point >= 0x2066 && code_point <= 0x2069);
}

}  // namespace

std::string escaped_text(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        size_t consumed = 0;
        uint32_t code_point = 0;
        if (decode_utf8_sequence(bytes, consumed, code_point) == 0) {
            for (size_t i = 0; i < consumed; ++i)
                append_hex(text, "\\x", uint8_t(bytes[i]), 2);
        } else if (code_point < 0x20 || code_point == 0x7F) {
            append_hex(text, "\\x", code_point, 2);
        } else if ((code_point >= 0x80 && code_point <= 0x9F) || moves_text_around(code_point)) {
            append_hex(text, "\\u", code_point, 4);
        } else {
            text += bytes.substr(0, consumed);
        }
        bytes.remove_prefix(consumed);
    }
    return text;
}

std::string escaped_path(const std::filesystem::path& path) {
    return escaped_text(path.native());
}

}  // namespace pixveil
