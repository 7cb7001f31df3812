// Characters and boxes of recognised text; see recognised_text.h.
#include "detection/recognised_text.h"

#include <algorithm>
#include <cstdlib>

namespace pixveil {

// Decodes UTF-8; malformed bytes become U+FFFD so they never match a typed letter.
std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = uint8_t(text[i]);
        const int length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;
        if (length == 0 || i + length > text.size()) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = uint8_t(text[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        out.push_back(valid ? c : U'\uFFFD');
        i += valid ? size_t(length) : 1;
    }
    return out;
}

// Case folding for the scripts a typed phrase is likely in; full-width Latin letters and digits
// read as their ASCII forms, as a Japanese input method may type either.
char32_t fold_character(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) c = c - 0xFF01 + 0x21;
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;     // Latin-1 capitals
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;  // Greek capitals
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic capitals
    return c;
}

bool is_space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == 0x3000;
}

bool is_letter_or_digit(char32_t c) {
    c = fold_character(c);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0x24F) ||
           (c >= 0x3B1 && c <= 0x44F) || (c >= 0x3040 && c <= 0x9FFF);
}

PixelRect widened(const PixelRect& box, const PixelRect& bounds) {
    return intersected({box.x0 - kTextBoxMargin, box.y0 - kTextBoxMargin, box.x1 + kTextBoxMargin,
                        box.y1 + kTextBoxMargin},
                       bounds);
}

bool runs_down(const RecognisedLine& line) {
    if (line.symbols.size() < 2) return line.box.height() > 2 * line.box.width();
    const PixelRect& first = line.symbols.front().box;
    const PixelRect& last = line.symbols.back().box;
    return std::abs(last.y0 - first.y0) > std::abs(last.x0 - first.x0);
}

// At the line's ends the line's own box (made from the ink) is the limit; a neighbour further
// away than a character's size does not pull the box along (a gap between columns, say).
PixelRect symbols_box(const RecognisedLine& line, size_t first, size_t last) {
    PixelRect box;
    for (size_t s = first; s <= last; ++s)
        box = united(box, line.symbols[s].box);
    const bool down = runs_down(line);
    const int32_t reach =
        down ? std::max(line.box.width(), box.width()) : std::max(line.box.height(), box.height());
    const PixelRect* before = first > 0 ? &line.symbols[first - 1].box : nullptr;
    const PixelRect* after = last + 1 < line.symbols.size() ? &line.symbols[last + 1].box : nullptr;
    if (down) {
        box.y0 = before ? std::max(box.y0 - reach, std::min(box.y0, before->y1))
                        : std::min(box.y0, line.box.y0);
        box.y1 = after ? std::min(box.y1 + reach, std::max(box.y1, after->y0))
                       : std::max(box.y1, line.box.y1);
    } else {
        box.x0 = before ? std::max(box.x0 - reach, std::min(box.x0, before->x1))
                        : std::min(box.x0, line.box.x0);
        box.x1 = after ? std::min(box.x1 + reach, std::max(box.x1, after->x0))
                       : std::max(box.x1, line.box.x1);
    }
    return box;
}

}  // namespace pixveil
