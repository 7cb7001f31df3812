// The fonts of the interface: a Japanese-capable system font registered as "os_font" at the
// front of the proportional font, Dear ImGui's own font behind it, and a separate monospace
// font that is Dear ImGui's font alone.
#pragma once

#include <string_view>

#include "shell/font_atlas_setup.h"

struct ImFont;

namespace pixveil {

class FontSource;

// The system font files tried, in this order, before asking fontconfig.
inline constexpr std::string_view kFontCandidates[] = {
    "C:/Windows/Fonts/msgothic.ttc",
    "/System/Library/Fonts/Hiragino Sans GB W6.ttc",
};
inline constexpr const char* kOsFontKey = "os_font";
inline constexpr float kOsFontSizePixels = 16.0f;
// Dear ImGui's own font is drawn at this size.
inline constexpr float kDefaultFontSizePixels = 13.0f;

// Builds the font definitions into ImGui::GetIO().Fonts: tries the candidate files, then
// fontconfig's font for "ja"; without any, the definitions are Dear ImGui's defaults. Every
// font is rendered at `scale` times its size. Must run outside a Dear ImGui frame; the caller
// re-uploads the font texture. `setup` keeps what the atlas is built from, and says from then
// on that the installation has run.
void install_fonts(FontAtlasSetup& setup, FontSource& fonts, float scale = 1.0f);

// Builds the atlas again with every font rendered at `scale` (outside a frame only); the
// caller re-uploads the font texture. Does nothing before install_fonts has run with `setup`.
void rescale_fonts(FontAtlasSetup& setup, float scale);

// Adds the characters of `text` to the atlas's character set. When any was new, the atlas
// definitions are rebuilt (outside a frame only) and true is returned: the caller re-uploads
// the font texture. Does nothing before install_fonts has run with `setup`.
bool extend_font_glyphs(FontAtlasSetup& setup, std::string_view text);

// True when `text` holds characters the atlas was not built for.
bool font_glyphs_missing(const FontAtlasSetup& setup, std::string_view text);

// The fonts as Dear ImGui sees them: the proportional font is the default font.
ImFont* proportional_font();
ImFont* monospace_font();

}  // namespace pixveil
