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

// Whether a file whose directory may not be changed may be overwritten in place instead.
enum class InPlaceFallback {
    Allowed,  // the program's save: the user chose that file, and writing it beats refusing
    Refused   // only a complete replacement, or nothing (a batch that promises atomic outputs)
};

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
// With InPlaceFallback::Refused that case fails instead, and the file stays as it was.
//
// On failure `error` holds a readable description; the temporary file is removed and whatever
// was at `target` is left untouched, except after an in-place write has begun (the
// description then says so).
std::optional<FileWrite> write_file_atomically(const std::filesystem::path& target,
                                               std::span<const uint8_t> bytes, std::string& error,
                                               InPlaceFallback in_place = InPlaceFallback::Allowed);

// ---- For tests: a directory that refuses, where the test cannot make one (a process running
// as root may create and rename files in any directory)

enum class AtomicWriteStep { None, CreateTemporary, Rename };

// From now on every write_file_atomically fails at `step` with `error_number` as if the system
// had refused it (the steps that fail really are undone); AtomicWriteStep::None ends that.
void inject_atomic_write_failure(AtomicWriteStep step, int error_number);

}  // namespace pixveil
