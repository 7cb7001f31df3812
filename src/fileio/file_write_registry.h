// The file writes under way in this process, so that a termination can end them cleanly: the
// temporary files being written are known by name and can be removed, and the steps that make
// a written file visible (renaming it into place, overwriting a file in place) can be waited
// for and refused from then on.
//
// A process has one such registry, shared by all its threads: a signal ends the whole process,
// whatever thread is writing.
#pragma once

#include <filesystem>
#include <functional>

namespace pixveil {

// Creates the temporary file `path` (it must not exist; mode 0666 less the umask) and keeps its
// name until forget_temporary_file. Returns the open file, or -1 with errno set: ECANCELED once
// the process's writes are abandoned (nothing is created then).
int create_registered_temporary_file(const std::filesystem::path& path);

// The temporary file is gone (renamed into place or removed): its name is no longer kept.
void forget_temporary_file(const std::filesystem::path& path);

// Runs `step`, which makes a written file visible or changes a file in place, and returns its
// result; an abandonment waits for it to end. Once the writes are abandoned the step is not run:
// false, with errno ECANCELED.
bool run_commit_step(const std::function<bool()>& step);

// Ends the file writes of this process for good: every registered temporary file is removed,
// the commit steps under way are waited for, and no temporary file or commit step is allowed
// after it. For a process about to end because it was told to; the call does not return until
// nothing more can change on the disk.
void abandon_file_writes();

// Whether abandon_file_writes has been called.
bool file_writes_abandoned();

}  // namespace pixveil
