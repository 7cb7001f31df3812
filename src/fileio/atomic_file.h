// Replacing a file without ever leaving it half-written: the bytes go to a temporary file in
// the same directory, are flushed to the disk, and only then renamed over the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace pixveil {

// Writes `bytes` to `target`, creating or replacing it atomically. A target that the process
// may not write (a read-only file) is refused with the system's error. An existing target keeps
// its permission bits (and, where allowed, its owner and group); a new file gets 0666 less the
// umask. A symbolic link is followed, so the file it names is replaced and the link stays. On
// failure `error` holds the operating system's description, the temporary file is removed and
// whatever was at `target` is left untouched.
bool write_file_atomically(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                           std::string& error);

}  // namespace pixveil
