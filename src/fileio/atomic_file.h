// Replacing a file without ever leaving it half-written: the bytes go to a temporary file in
// the same directory, are flushed to the disk, and only then renamed over the target. Where
// the directory does not allow that but the file itself may be written, or where the file has
// other names (hard links) that a replacement would leave showing the old picture, the file is
// written in place, after its space has been reserved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace pixveil {

// Whether a file that cannot be replaced whole (its directory may not be changed, or it has
// other names) may be overwritten in place instead.
enum class InPlaceFallback {
    Allowed,  // the program's save: the user chose that file, and writing it beats refusing
    Refused   // only a complete replacement, or nothing (a batch that promises atomic outputs)
};

// How a successful write reached the disk.
enum class FileWrite {
    Replaced,        // a complete new file was renamed over the old one (or created)
    WrittenInPlace,  // the old file's own bytes were overwritten: its directory may not be changed
    // The old file's own bytes were overwritten because it has other names (hard links), which
    // all show the new picture now.
    LinkedFileWrittenInPlace
};

// The name of the copy of the new bytes kept beside a file with other names while it is
// overwritten in place: "photo.jpg" keeps "photo.pixveil-safety-copy.jpg". It is removed once
// the file is written and synced, so it stays only when the write was cut off half-way (the
// process killed, the machine down), and then holds the whole new picture.
std::filesystem::path safety_copy_name(const std::filesystem::path& file);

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
// An existing file with more than one name (hard links) is written in place too, so that no
// name keeps the old picture; a copy of the new bytes is written and synced beside it first
// where the directory allows (safety_copy_name), so that a write cut off half-way never loses
// the new picture as well as the old one.
//
// With InPlaceFallback::Refused both cases fail instead, and the file stays as it was.
//
// Before the temporary file is made, stale temporary files that ended processes left in the
// directory are removed (remove_stale_temporary_files). The temporary file is registered with
// the process's file writes (file_write_registry.h), so that a termination removes it; once
// those writes are abandoned, every write fails with ECANCELED's description.
//
// `written`, when given, is called right after the new file is in place, before an abandonment
// of the process's writes can end: whoever abandons them learns by it which files were whole.
//
// On failure `error` holds a readable description; the temporary file is removed and whatever
// was at `target` is left untouched, except after an in-place write has begun (the
// description then says so).
std::optional<FileWrite> write_file_atomically(const std::filesystem::path& target,
                                               std::span<const uint8_t> bytes, std::string& error,
                                               InPlaceFallback in_place = InPlaceFallback::Allowed,
                                               const std::function<void()>& written = {});

// ---- For tests: a directory that refuses, where the test cannot make one (a process running
// as root may create and rename files in any directory)

enum class AtomicWriteStep { None, CreateTemporary, Rename };

// From now on every write_file_atomically fails at `step` with `error_number` as if the system
// had refused it (the steps that fail really are undone); AtomicWriteStep::None ends that.
void inject_atomic_write_failure(AtomicWriteStep step, int error_number);

}  // namespace pixveil
