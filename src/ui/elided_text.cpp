// Shortening a text to a width; see elided_text.h.
#include "ui/elided_text.h"

#include <vector>

#include "ui/interface_texts.h"

namespace pixveil {

namespace {

// The byte offsets where the characters of `text` begin, and its end.
std::vector<size_t> character_starts(std::string_view text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    starts.push_back(text.size());
    return starts;
}

}  // namespace

std::string elided_text(std::string_view text, float width,
                        const std::function<float(std::string_view)>& measure) {
    const size_t line_end = text.find_first_of("\r\n");
    const bool one_line = line_end == std::string_view::npos;
    if (one_line && measure(text) <= width) return std::string(text);
    const std::string_view line = one_line ? text : text.substr(0, line_end);
    const std::vector<size_t> starts = character_starts(line);
    // The most characters whose start, with "…", fits: a binary search over the count, as
    // the width grows with every character.
    size_t fitting = 0;
    size_t low = 1, high = starts.size() - 1;
    while (low <= high) {
        const size_t mid = low + (high - low) / 2;
        std::string candidate(line.substr(0, starts[mid]));
        candidate += text::kEllipsis;
        if (measure(candidate) <= width) {
            fitting = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    std::string shown(line.substr(0, starts[fitting]));
    shown += text::kEllipsis;
    return shown;
}

}  // namespace pixveil
