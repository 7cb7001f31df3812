// Font installation on the first frame and atlas rebuilds when new characters appear.
#include "shell/install_fonts.h"

#include <imgui.h>

#include <cstdio>
#include <span>
#include <string>

#include "shell/font_file_check.h"
#include "shell/font_source.h"

namespace pixveil {

namespace {

// Reads one candidate; unreadable or unusable bytes count as a missing file.
bool try_font(FontAtlasSetup& setup, FontSource& fonts, const std::string& path, int face) {
    std::optional<std::vector<uint8_t>> bytes = fonts.read_file(path);
    if (!bytes) return false;  // missing or unreadable: try the next one silently
    // The rasteriser asserts on data it cannot parse, so a file that is not a font (or lacks
    // the face) is passed over like an unreadable one instead of stopping the program.
    if (!is_usable_font(*bytes, face)) return false;
    setup.os_font_bytes = std::move(*bytes);
    setup.os_font_face = face;
    setup.os_font_path = path;
    return true;
}

// Dear ImGui's own font at the interface's scale.
ImFontConfig default_font_config(float scale) {
    ImFontConfig config;
    config.SizePixels = kDefaultFontSizePixels * scale;
    return config;
}

// Rebuilds the atlas definitions from `setup`: fonts[0] is the proportional font ("os_font"
// if any, then Dear ImGui's font merged behind it, so earlier sources win), fonts[1] the
// monospace font.
void build_font_definitions(FontAtlasSetup& setup) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    atlas->Clear();
    setup.ranges = setup.coverage.ranges();
    const ImWchar* ranges = reinterpret_cast<const ImWchar*>(setup.ranges.data());
    static_assert(sizeof(ImWchar) == sizeof(uint16_t));

    ImFont* proportional = nullptr;
    if (!setup.os_font_bytes.empty()) {
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;  // the bytes stay in `setup` for the run
        config.FontNo = setup.os_font_face;
        std::snprintf(config.Name, sizeof(config.Name), "%s", kOsFontKey);
        proportional =
            atlas->AddFontFromMemoryTTF(setup.os_font_bytes.data(), int(setup.os_font_bytes.size()),
                                        kOsFontSizePixels * setup.scale, &config, ranges);
        ImFontConfig merged = default_font_config(setup.scale);
        merged.MergeMode = true;
        atlas->AddFontDefault(&merged);
    } else {
        const ImFontConfig config = default_font_config(setup.scale);
        proportional = atlas->AddFontDefault(&config);
    }
    const ImFontConfig monospace = default_font_config(setup.scale);
    atlas->AddFontDefault(&monospace);  // monospace: Dear ImGui's font alone
    io.FontDefault = proportional;
}

}  // namespace

void install_fonts(FontAtlasSetup& setup, FontSource& fonts, float scale) {
    setup = FontAtlasSetup{};
    setup.scale = scale;
    bool found = false;
    for (std::string_view candidate : kFontCandidates) {
        if (try_font(setup, fonts, std::string(candidate), 0)) {
            found = true;
            break;
        }
    }
    // Neither candidate exists on Linux; fontconfig knows the system's Japanese font.
    if (!found) {
        if (std::optional<SystemFontMatch> match = fonts.find_font_for_language("ja")) {
            try_font(setup, fonts, match->path, match->face_index);
        }
    }
    setup.fonts_installed = true;
    build_font_definitions(setup);
}

void rescale_fonts(FontAtlasSetup& setup, float scale) {
    if (!setup.fonts_installed) return;
    setup.scale = scale;
    build_font_definitions(setup);
}

bool extend_font_glyphs(FontAtlasSetup& setup, std::string_view text) {
    if (!setup.fonts_installed || !setup.coverage.add_text(text)) return false;
    build_font_definitions(setup);
    return true;
}

bool font_glyphs_missing(const FontAtlasSetup& setup, std::string_view text) {
    if (!setup.fonts_installed) return false;
    for (char32_t cp : decode_utf8(text)) {
        if (cp >= 0x20 && cp <= 0xFFFF && !setup.coverage.contains(cp)) return true;
    }
    return false;
}

ImFont* proportional_font() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->Fonts.Size > 0 ? atlas->Fonts[0] : nullptr;
}

ImFont* monospace_font() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->Fonts.Size > 1 ? atlas->Fonts[1] : nullptr;
}

}  // namespace pixveil
