// The process's registry of file writes under way; see file_write_registry.h.
#include "fileio/file_write_registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

namespace pixveil {

namespace {

struct Registry {
    std::mutex names_lock;  // guards `temporaries`; held while a registered file is created
    std::set<std::string> temporaries;
    std::shared_mutex commits;  // shared by each commit step, taken whole by an abandonment
    std::atomic<bool> abandoned{false};
};

// The one registry of the process. A termination ends every thread's writes at once, so the
// state cannot belong to any one caller; it is never destroyed, so that a thread still writing
// while the process exits never finds it gone.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

}  // namespace

int create_registered_temporary_file(const std::filesystem::path& path) {
    Registry& r = registry();
    // Created under the lock: an abandonment either sees the name and removes the file, or
    // comes first and no file is made.
    const std::lock_guard<std::mutex> guard(r.names_lock);
    if (r.abandoned.load()) {
        errno = ECANCELED;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) r.temporaries.insert(path.string());
    return fd;
}

void forget_temporary_file(const std::filesystem::path& path) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.names_lock);
    r.temporaries.erase(path.string());
}

bool run_commit_step(const std::function<bool()>& step) {
    Registry& r = registry();
    if (r.abandoned.load()) {
        errno = ECANCELED;
        return false;
    }
    const std::shared_lock<std::shared_mutex> commit(r.commits);
    if (r.abandoned.load()) {
        errno = ECANCELED;
        return false;
    }
    return step();
}

void abandon_file_writes() {
    Registry& r = registry();
    {
        const std::lock_guard<std::mutex> guard(r.names_lock);
        if (r.abandoned.exchange(true)) return;
        // A writer still writing one of these writes on into a file without a name, and its
        // rename fails: nothing of it stays.
        for (const std::string& name : r.temporaries)
            ::unlink(name.c_str());
        r.temporaries.clear();
    }
    // Waits for the renames and in-place writes under way; the lock is never given back, so
    // none starts after this.
    r.commits.lock();
}

bool file_writes_abandoned() {
    return registry().abandoned.load();
}

}  // namespace pixveil
