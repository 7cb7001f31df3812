// Turning file-system paths, which are byte strings, into the UTF-8 texts that AppState holds,
// and the few pieces of a path that opening and saving look at.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pixveil {

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 with every ill-formed part replaced by U+FFFD (one replacement character
// for each maximal ill-formed subpart, as Unicode recommends).
std::string utf8_with_replacement(std::string_view bytes);

// True when the UTF-8 `text` holds at least one character that is not Unicode White_Space.
bool has_visible_character(std::string_view text);

// The whole path as UTF-8 text, ill-formed parts replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The path's last component as raw bytes ("/a/b.png" gives "b.png"; trailing separators are
// ignored). Absent for a path without a named last component ("", "/", "..", "a/.").
std::optional<std::string> last_component(const std::filesystem::path& path);

// The last component as text, only when it is valid UTF-8.
std::optional<std::string> file_name_text(const std::filesystem::path& path);

// The extension of the last component as raw bytes, without the dot: the part after its last
// dot. Absent when the component has no dot or its only dot is its first character; a name
// ending in a dot has an empty extension.
std::optional<std::string> path_extension(const std::filesystem::path& path);

// The path as written up to its last component ("/photos/cat.jpg" gives "/photos", "/cat.jpg"
// gives "/"); empty for a bare file name.
std::string parent_directory_text(std::string_view path);

}  // namespace pixveil
