// Replacing a file without ever leaving it half-written: the bytes go to a temporary file in
// the same directory, are flushed to the disk, and only then renamed over the target. Where
// the directory does not allow that but the file itself may be written, the file is written
// in place, after its space has been reserved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace pixveil {

// How a successful write reached the disk.
enum class FileWrite {
    Replaced,       // a complete new file was renamed over the old one (or created)
    WrittenInPlace  // the old file's own bytes were overwritten: its directory may not be changed
};

// Writes `bytes` to `target`, creating or replacing it. A target that the process may not
// write (a read-only file) is refused with the system's error. A replaced file keeps its
// permission bits, its extended attributes and access control lists where the file system
// allows, and where allowed its owner and group; a new file gets 0666 less the umask.
//
// A symbolic link is followed to the file it names, which is written while the link stays;
// a link to a missing file creates that file when its directory exists, and is refused when
// it does not. When the directory forbids creating or renaming files but the existing file is
// writable, the file is written in place: its space is reserved first where the file system
// can reserve it, so a full disk is found before any byte of the old file is overwritten.
//
// On failure `error` holds a readable description; the temporary file is removed and whatever
// was at `target` is left untouched, except after an in-place write has begun (the
// description then says so).
std::optional<FileWrite> write_file_atomically(const std::filesystem::path& target,
                                               std::span<const uint8_t> bytes, std::string& error);

}  // namespace pixveil
