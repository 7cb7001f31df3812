// A font source over an in-memory file table; records every read.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/font_source.h"

namespace pixveil::test {

// Answers font requests from data the test fills in. A path is logged before the table is
// searched, so a missing file still shows in `reads` and gives nullopt; a language lookup ignores
// its argument and returns `system_match`.
class FakeFontSource final : public FontSource {
  public:
    std::map<std::string, std::vector<uint8_t>> files;
    std::optional<SystemFontMatch> system_match;
    std::vector<std::string> reads;
    int lookups = 0;

    std::optional<std::vector<uint8_t>> read_file(const std::string& path) override {
        reads.push_back(path);
        auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    std::optional<SystemFontMatch> find_font_for_language(const std::string&) override {
        lookups++;
        return system_match;
    }
};

}  // namespace pixveil::test
