// Reading font files and asking fontconfig for a font that covers a language.
#include "shell/system_font_source.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace pixveil {

std::optional<std::vector<uint8_t>> SystemFontSource::read_file(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path file(path);
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const uint64_t size = std::filesystem::file_size(file, ec);
    if (ec || size == 0 || size > kMaxFontFileBytes) return std::nullopt;

    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    if (in.gcount() != std::streamsize(size)) return std::nullopt;  // shrank while reading
    return bytes;
}

std::optional<SystemFontMatch> SystemFontSource::find_font_for_language(const std::string& lang) {
    // A configuration of our own, destroyed after the one lookup: the library's shared default
    // configuration would stay allocated for the run (and GTK's text rendering has its own).
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return std::nullopt;
    const std::string query = ":lang=" + lang;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(query.c_str()));
    if (!pattern) {
        FcConfigDestroy(config);
        return std::nullopt;
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        FcConfigDestroy(config);
        return std::nullopt;
    }

    std::optional<SystemFontMatch> found;
    FcChar8* file = nullptr;
    FcLangSet* langs = nullptr;
    // The best match is whatever font fontconfig likes most, even one without the language.
    const bool covers = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
                        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang.c_str())) !=
                            FcLangDifferentLang;
    if (covers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        // The upper 16 bits name an instance of a variable font; the face is the lower part.
        found = SystemFontMatch{reinterpret_cast<const char*>(file), index & 0xFFFF};
    }
    FcPatternDestroy(match);
    FcConfigDestroy(config);
    return found;
}

}  // namespace pixveil
