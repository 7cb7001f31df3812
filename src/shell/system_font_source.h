// The real font source: files from the file system and fontconfig's choice for a language.
#pragma once

#include "shell/font_source.h"

namespace pixveil {

// Font files larger than this are not read: no font the program can use comes close, and a
// mistaken path (a disk image, say) must not fill the memory.
inline constexpr uint64_t kMaxFontFileBytes = uint64_t(256) << 20;

class SystemFontSource final : public FontSource {
  public:
    std::optional<std::vector<uint8_t>> read_file(const std::string& path) override;
    // fontconfig's best match for ":lang=<lang>", only when that font really covers the
    // language. The face index is the face within a collection.
    std::optional<SystemFontMatch> find_font_for_language(const std::string& lang) override;
};

}  // namespace pixveil
