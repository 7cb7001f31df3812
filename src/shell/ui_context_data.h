// What the frame code keeps between frames besides AppState: the side panel's width and the
// font atlas set-up. It belongs to one Dear ImGui context, is created on first use and is
// destroyed with the context, so every context (each headless test has its own) starts from
// the defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/glyph_coverage.h"

namespace pixveil {

inline constexpr float kDefaultSidePanelWidth = 200.0f;
inline constexpr float kMinSidePanelWidth = 96.0f;

struct SidePanelLayout {
    float width = kDefaultSidePanelWidth;             // points; at least kMinSidePanelWidth
    float drag_start_width = kDefaultSidePanelWidth;  // width when the edge drag began
};

// The inputs of the font atlas, kept so it can be rebuilt with more characters. Dear ImGui
// keeps pointers to the font bytes and the glyph ranges, so both live here for the run.
struct FontAtlasSetup {
    bool installed = false;
    std::vector<uint8_t> os_font_bytes;  // empty when no system font was found
    int os_font_face = 0;
    std::string os_font_path;
    GlyphCoverage coverage;
    std::vector<uint16_t> ranges;
};

struct UiContextData {
    SidePanelLayout side_panel;
    FontAtlasSetup fonts;
};

// The data of the current Dear ImGui context. A context must be current.
UiContextData& ui_context_data();

}  // namespace pixveil
