// Reading --files-from's list; see file_list.h.
#include "batch/file_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pixveil::batch {

// Loads the whole list into memory before cutting it into names, so a name that spans two reads
// stays in one piece. A read error discards what was read so far.
std::vector<std::string> split_file_list(std::string_view text, ListSeparator separator) {
    const char end = separator == ListSeparator::Nul ? '\0' : '\n';
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find(end, start);
        if (stop == std::string_view::npos) stop = text.size();
        std::string_view name = text.substr(start, stop - start);
        // Done before the test for an empty name, so "a\r\n\r\nb" gives just "a" and "b". In a NUL
        // list the carriage return belongs to the name.
        if (separator == ListSeparator::Newline && !name.empty() && name.back() == '\r') {
            name.remove_suffix(1);
        }
        if (!name.empty()) names.emplace_back(name);
        // After a last name without a separator this is one past the size, which ends the loop.
        start = stop + 1;
    }
    return names;
}

std::optional<std::vector<std::string>> read_file_list(const std::string& source,
                                                       ListSeparator separator,
                                                       std::string& error) {
    const bool standard_input = source == "-";
    const int fd = standard_input ? STDIN_FILENO : ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            // The message is taken before close, which may change errno. Standard input was not
            // opened here, so it is left open.
            if (!standard_input) ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        text.append(buffer, size_t(got));
    }
    if (!standard_input) ::close(fd);
    return split_file_list(text, separator);
}

}  // namespace pixveil::batch
