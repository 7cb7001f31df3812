// The list of inputs given by --files-from: names one per line, or ended by NUL bytes (-0),
// from a file or from the standard input.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pixveil::batch {

enum class ListSeparator { Newline, Nul };

// The names in `text`: each ends at the separator or at the end of the text; empty names (a
// blank line, a doubled separator) are left out. With newlines, a carriage return that ends a
// line (a list written on Windows) is dropped too.
std::vector<std::string> split_file_list(std::string_view text, ListSeparator separator);

// Reads the list from `source` ("-": the standard input); nothing, with `error` set, when it
// cannot be read.
std::optional<std::vector<std::string>> read_file_list(const std::string& source,
                                                       ListSeparator separator, std::string& error);

}  // namespace pixveil::batch
