// Choosing the save dialog's filter for a proposed file name; see file_dialog.h.
#include "ui/file_dialog.h"

#include "fileio/path_text.h"

namespace pixveil {

namespace {

// Folds just A to Z, byte by byte and without the locale, so the bytes of a non-ASCII UTF-8
// character must be identical to match.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<size_t> filter_for_name(const std::vector<FileFilter>& filters,
                                      std::string_view name) {
    const std::optional<std::string> extension =
        path_extension(std::filesystem::path(std::string(name)));
    if (!extension) return std::nullopt;
    // Whole extensions are compared, so "jpeg" does not select a "jpg" filter; when two filters
    // share an extension, the earlier index wins.
    for (size_t i = 0; i < filters.size(); ++i) {
        if (equal_ignoring_ascii_case(*extension, filters[i].extension)) return i;
    }
    return std::nullopt;
}

std::string filter_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
        // Digits and other bytes have no ASCII case pair and go in unbracketed: "jp2" gives
        // "*.[jJ][pP]2". An empty extension leaves just "*.".
        if (!lower && !upper) {
            pattern += c;
            continue;
        }
        const char other = lower ? char(c - 'a' + 'A') : char(c - 'A' + 'a');
        pattern += '[';
        pattern += c;
        pattern += other;
        pattern += ']';
    }
    return pattern;
}

}  // namespace pixveil
