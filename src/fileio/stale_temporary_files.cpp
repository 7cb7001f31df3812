// Finding and removing temporary files that no live process writes; see
// stale_temporary_files.h.
#include "fileio/stale_temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace pixveil {

namespace {

// The folders swept lately, by device and inode, with the time of the sweep.
struct SweepTimes {
    std::mutex lock;
    std::map<std::pair<dev_t, ino_t>, std::chrono::steady_clock::time_point> last;
};

// Kept for the whole process: it only saves work, and is never destroyed so that a thread
// saving while the process exits never finds it gone.
SweepTimes& sweep_times() {
    static SweepTimes* const instance = new SweepTimes;
    return *instance;
}

// Whether `directory` is due for a sweep; if so, it counts as swept now.
bool due_for_sweep(const struct stat& directory) {
    SweepTimes& times = sweep_times();
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> guard(times.lock);
    auto [at, fresh] = times.last.try_emplace({directory.st_dev, directory.st_ino}, now);
    if (fresh) return true;
    if (std::chrono::duration<double>(now - at->second).count() < kSweepIntervalSeconds) {
        return false;
    }
    at->second = now;
    return true;
}

// Opens the entry `name` of the open folder without following a link and without blocking on
// a FIFO; for locking only, so any access mode the file allows will do.
int open_for_lock(int directory_fd, const char* name) {
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(directory_fd, name, O_RDONLY | flags);
    if (fd < 0 && errno == EACCES) fd = ::openat(directory_fd, name, O_WRONLY | flags);
    return fd;
}

// Removes the entry `name` when it is a stale temporary file of this user's.
void remove_if_stale(int directory_fd, const char* name) {
    const int fd = open_for_lock(directory_fd, name);
    if (fd < 0) return;
    struct stat file {};
    const uid_t user = ::geteuid();
    if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && (file.st_uid == user || user == 0) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Still the file that was locked under that name (a writer that renamed it into place
        // and let go of its lock leaves the name to nobody).
        struct stat named {};
        if (::fstatat(directory_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == file.st_dev && named.st_ino == file.st_ino) {
            ::unlinkat(directory_fd, name, 0);
        }
    }
    ::close(fd);  // lets go of the lock
}

}  // namespace

bool is_temporary_file_name(std::string_view name) {
    return name.size() > kTemporaryFilePrefix.size() + kTemporaryFileSuffix.size() &&
           name.substr(0, kTemporaryFilePrefix.size()) == kTemporaryFilePrefix &&
           name.substr(name.size() - kTemporaryFileSuffix.size()) == kTemporaryFileSuffix;
}

bool lock_new_temporary_file(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return true;  // a file system without locks: nothing to wait for
    }
    struct stat info {};
    return ::fstat(fd, &info) != 0 || info.st_nlink > 0;
}

void remove_stale_temporary_files(const std::filesystem::path& directory) {
    const int directory_fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd < 0) return;
    struct stat info {};
    if (::fstat(directory_fd, &info) != 0 || !due_for_sweep(info)) {
        ::close(directory_fd);
        return;
    }
    DIR* entries = ::fdopendir(directory_fd);  // owns directory_fd from here on
    if (!entries) {
        ::close(directory_fd);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        if (is_temporary_file_name(entry->d_name)) remove_if_stale(directory_fd, entry->d_name);
    }
    ::closedir(entries);
}

}  // namespace pixveil
