// Atomic file replacement; see atomic_file.h.
#include "fileio/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

namespace pixveil {

namespace {

// How often a fresh temporary name is tried when the previous one exists already.
constexpr int kTemporaryNameAttempts = 64;

std::string os_error() {
    return std::strerror(errno);
}

std::filesystem::path temporary_name(const std::filesystem::path& directory) {
    // Unpredictable enough that two saves, or a stale file of a crashed run, never collide;
    // O_EXCL below settles the rare case in which they would.
    static_assert(sizeof(unsigned long long) >= 8);
    std::random_device device;
    const unsigned long long noise =
        (static_cast<unsigned long long>(device()) << 32) ^ device() ^
        static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
    char name[64];
    std::snprintf(name, sizeof name, ".pixveil-save-%ld-%016llx.tmp", long(::getpid()), noise);
    return directory / name;
}

// Writes all of `bytes`, going on after short writes and interruptions.
bool write_all(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(size_t(put));
    }
    return true;
}

}  // namespace

bool write_file_atomically(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                           std::string& error) {
    // A symbolic link is followed, so that the file it points at is replaced and the link
    // itself stays, as a plain write through the link would do.
    std::filesystem::path destination = target;
    struct stat link_info {};
    if (::lstat(target.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
        std::error_code failure;
        destination = std::filesystem::weakly_canonical(target, failure);
        if (failure) {
            error = failure.message();
            return false;
        }
    }

    std::optional<struct stat> existing;
    struct stat info {};
    if (::stat(destination.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = std::strerror(EISDIR);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            // Renaming over a device or a FIFO would replace the node itself.
            error = "not a regular file";
            return false;
        }
        // A file the user may not write is refused, as a plain write would be: renaming over
        // it would replace a file that was made read-only on purpose.
        if (::access(destination.c_str(), W_OK) != 0) {
            error = os_error();
            return false;
        }
        existing = info;
    } else if (errno != ENOENT) {
        error = os_error();
        return false;
    }

    std::filesystem::path directory = destination.parent_path();
    if (directory.empty()) directory = ".";

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
        temporary = temporary_name(directory);
        // Mode 0666 lets the kernel apply the umask, as for any newly created file.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = os_error();
        return false;
    }

    const auto fail = [&](std::string description) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        error = std::move(description);
        return false;
    };

    if (existing) {
        // Owner and group can only be kept where the process may give them away; a file that
        // ends up owned by the saving user is no loss, so a refusal is not an error.
        if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            // Ignored on purpose, see above.
        }
        if (::fchmod(fd, existing->st_mode & 07777) != 0) return fail(os_error());
    }
    if (!write_all(fd, bytes)) return fail(os_error());
    if (::fsync(fd) != 0) return fail(os_error());
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0) return fail(os_error());
    if (::rename(temporary.c_str(), destination.c_str()) != 0) return fail(os_error());

    // Make the rename itself durable. The new file is in place already whatever happens here,
    // so a directory that cannot be synced (some file systems refuse) is not reported.
    const int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd >= 0) {
        ::fsync(directory_fd);
        ::close(directory_fd);
    }
    return true;
}

}  // namespace pixveil
