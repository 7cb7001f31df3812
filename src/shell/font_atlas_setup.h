// The inputs of the font atlas, kept in AppState so it can be rebuilt with more characters.
// Dear ImGui keeps pointers to the font bytes and the glyph ranges, so both live here for the
// run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/glyph_coverage.h"

namespace pixveil {

struct FontAtlasSetup {
    bool fonts_installed = false;  // the first-frame installation has run
    // The interface scale the fonts are rendered at (and the style and panel sized for), so
    // that glyphs stay sharp instead of being enlarged.
    float scale = 1.0f;
    std::vector<uint8_t> os_font_bytes;  // empty when no system font was found
    int os_font_face = 0;
    std::string os_font_path;
    GlyphCoverage coverage;
    std::vector<uint16_t> ranges;
};

}  // namespace pixveil
