// Where install_fonts gets font files from, behind an interface so tests can stand in for the
// file system and fontconfig.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pixveil {

struct SystemFontMatch {
    std::string path;
    int face_index = 0;
};

class FontSource {
  public:
    virtual ~FontSource() = default;
    // The whole file, or nothing when it cannot be read.
    virtual std::optional<std::vector<uint8_t>> read_file(const std::string& path) = 0;
    // The system's best font for a language such as "ja", or nothing.
    virtual std::optional<SystemFontMatch> find_font_for_language(const std::string& lang) = 0;
};

}  // namespace pixveil
