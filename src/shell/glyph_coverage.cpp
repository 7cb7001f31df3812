// The characters the font atlas is built for, and their conversion into glyph ranges.
#include "shell/glyph_coverage.h"

#include "ui/interface_texts.h"

namespace pixveil {

namespace {
constexpr char32_t kLastAtlasCodepoint = 0xFFFF;  // Dear ImGui's ImWchar is 16 bits here
}  // namespace

std::vector<char32_t> decode_utf8(std::string_view utf8) {
    std::vector<char32_t> out;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t min_value = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1F, min_value = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0F, min_value = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07, min_value = 0x10000;
        } else {
            ++i;  // a stray continuation byte or an invalid lead byte
            continue;
        }
        if (i + extra >= utf8.size()) {
            ++i;  // truncated at the end of the text
            continue;
        }
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!valid || cp < min_value || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ++i;  // overlong, surrogate or broken sequence: skip the lead byte only
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

GlyphCoverage::GlyphCoverage() {
    add_range(0x20, 0x7E);      // printable ASCII
    add_range(0xA0, 0xFF);      // Latin-1 supplement
    add_range(0x2010, 0x2027);  // dashes, quotes, ellipsis
    add_range(0x3000, 0x30FF);  // CJK punctuation, hiragana, katakana
    add_range(0xFF00, 0xFFEF);  // full-width and half-width forms
    add_range(0xFFFD, 0xFFFD);  // the replacement character of undecodable names
    for (std::string_view text : kInterfaceTexts)
        add_text(text);
}

void GlyphCoverage::add_range(char32_t first, char32_t last) {
    for (char32_t cp = first; cp <= last; ++cp)
        codepoints_.insert(cp);
}

bool GlyphCoverage::add_text(std::string_view utf8) {
    bool added = false;
    for (char32_t cp : decode_utf8(utf8)) {
        if (cp < 0x20 || cp > kLastAtlasCodepoint) continue;
        added |= codepoints_.insert(cp).second;
    }
    return added;
}

std::vector<uint16_t> GlyphCoverage::ranges() const {
    std::vector<uint16_t> out;
    auto it = codepoints_.begin();
    while (it != codepoints_.end()) {
        char32_t first = *it;
        char32_t last = first;
        for (++it; it != codepoints_.end() && *it == last + 1; ++it)
            last = *it;
        out.push_back(static_cast<uint16_t>(first));
        out.push_back(static_cast<uint16_t>(last));
    }
    out.push_back(0);
    return out;
}

}  // namespace pixveil
