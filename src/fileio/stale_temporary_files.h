// Temporary files that a save of a process that has ended left behind (killed before it could
// remove them: SIGKILL, a crash, a power cut), removed by a later save into the same folder.
//
// Every temporary file is locked (flock) by the process writing it from right after it is
// created until it is renamed or removed. A file of this program's naming whose lock can be
// taken belongs to no live writer, on this machine or (where the file system passes locks on)
// on another. The writer checks after taking its lock that its file still has its name, so a
// sweep that got the lock in the moment between creation and locking costs a retry, not a
// save.
#pragma once

#include <filesystem>
#include <string_view>

namespace pixveil {

// The names of the temporary files: ".pixveil-save-" ... ".tmp".
inline constexpr std::string_view kTemporaryFilePrefix = ".pixveil-save-";
inline constexpr std::string_view kTemporaryFileSuffix = ".tmp";

// Whether `name` (a last component) has the temporary files' naming.
bool is_temporary_file_name(std::string_view name);

// Takes the lock that marks `fd`, a temporary file just created, as written by a live process,
// waiting for a sweep that holds it. False when the file lost its name meanwhile (a
// sweep removed it): the caller closes it and makes another.
bool lock_new_temporary_file(int fd);

// Removes from `directory` every regular file of the temporary files' naming that belongs to
// this user (every such file, for root) and whose lock no process holds. Errors are ignored: a
// folder that cannot be read is simply not swept. A process sweeps one folder at most once in
// kSweepIntervalSeconds, so that a batch into one folder does not read it for every file.
void remove_stale_temporary_files(const std::filesystem::path& directory);

inline constexpr double kSweepIntervalSeconds = 10.0;

}  // namespace pixveil
