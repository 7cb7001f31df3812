// The set of characters the font atlas is built for. A full Japanese range would make a very
// large atlas, so the atlas holds the interface's own texts plus whatever characters later
// appear in file names, paths and status messages; new characters extend the set and the
// atlas is rebuilt between frames.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

namespace pixveil {

class GlyphCoverage {
  public:
    // Starts with printable ASCII, Latin-1, kana, CJK punctuation, full-width forms and every
    // character of the program's own interface texts.
    GlyphCoverage();

    // Adds the characters of a UTF-8 text; returns true when at least one was new. Characters
    // beyond the Basic Multilingual Plane cannot be held by the atlas and are skipped; invalid
    // UTF-8 sequences are skipped too.
    bool add_text(std::string_view utf8);

    bool contains(char32_t codepoint) const { return codepoints_.count(codepoint) != 0; }

    // The set as Dear ImGui glyph ranges: pairs of inclusive [first, last] followed by a 0.
    std::vector<uint16_t> ranges() const;

  private:
    void add_range(char32_t first, char32_t last);
    std::set<char32_t> codepoints_;
};

// Decodes UTF-8 into code points; malformed sequences yield nothing for their bytes.
std::vector<char32_t> decode_utf8(std::string_view utf8);

}  // namespace pixveil
