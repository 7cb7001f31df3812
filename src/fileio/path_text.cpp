// Path texts and path pieces; see path_text.h.
#include "fileio/path_text.h"

#include <cstdint>

#include "fileio/utf8_sequence.h"

namespace pixveil {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Tests for Unicode's White_Space property. The zero-width space U+200B lies just past the 0x2000
// to 0x200A range, so a text made only of it counts as visible.
bool is_white_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        size_t consumed = 0;
        uint32_t code_point = 0;
        if (decode_utf8_sequence(bytes, consumed, code_point) == 0) return false;
        bytes.remove_prefix(consumed);
    }
    return true;
}

std::string utf8_with_replacement(std::string_view bytes) {
    std::string text;
    // Enough when nothing is replaced. A replacement takes three bytes, so a single bad byte makes
    // the text two bytes longer than its input and the string may have to grow.
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        size_t consumed = 0;
        uint32_t code_point = 0;
        if (decode_utf8_sequence(bytes, consumed, code_point) == 0) {
            text += kReplacementCharacter;
        } else {
            text += bytes.substr(0, consumed);
        }
        // Moves on after ill-formed input as well, so the decoder has to report at least one byte
        // consumed there, or the loop would not end.
        bytes.remove_prefix(consumed);
    }
    return text;
}

bool has_visible_character(std::string_view text) {
    while (!text.empty()) {
        size_t consumed = 0;
        uint32_t code_point = 0;
        // An ill-formed byte is not white space either.
        if (decode_utf8_sequence(text, consumed, code_point) == 0 || !is_white_space(code_point)) {
            return true;
        }
        text.remove_prefix(consumed);
    }
    return false;
}

std::string path_text(const std::filesystem::path& path) {
    return utf8_with_replacement(path.native());
}

std::optional<std::string> last_component(const std::filesystem::path& path) {
    std::string_view text = path.native();
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    const size_t slash = text.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    // A path of slashes alone has been stripped to nothing by now, and "a/." leaves "."; neither
    // names an entry.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return std::string(name);
}

std::optional<std::string> file_name_text(const std::filesystem::path& path) {
    std::optional<std::string> name = last_component(path);
    // Both cases give the same absent result, so a caller can't tell a missing name from one that
    // is not UTF-8.
    if (!name || !is_valid_utf8(*name)) return std::nullopt;
    return name;
}

std::optional<std::string> path_extension(const std::filesystem::path& path) {
    const std::optional<std::string> name = last_component(path);
    if (!name) return std::nullopt;
    const size_t dot = name->rfind('.');
    // A dot in first place belongs to the name: ".profile" has no extension, while ".a.png" gives
    // "png".
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name->substr(dot + 1);
}

std::string parent_directory_text(std::string_view path) {
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    // A bare name has no slash, and neither does "/" once the loop above has emptied it; both give
    // an empty text.
    if (slash == std::string_view::npos) return {};
    std::string_view parent = path.substr(0, slash);
    // Drops doubled separators, so "/photos//cat.jpg" still gives "/photos".
    while (!parent.empty() && parent.back() == '/')
        parent.remove_suffix(1);
    if (parent.empty()) return "/";
    return std::string(parent);
}

}  // namespace pixveil
