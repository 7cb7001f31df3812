// Atomic file replacement, with the in-place fallback; see atomic_file.h.
#include "fileio/atomic_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "fileio/escaped_text.h"

namespace pixveil {

namespace {

// How often a fresh temporary name is tried when the previous one exists already.
constexpr int kTemporaryNameAttempts = 64;
// How many symbolic links in a row are followed, as the kernel allows (ELOOP beyond).
constexpr int kMaxLinkHops = 40;

// The failure injected for tests; see inject_atomic_write_failure.
std::atomic<AtomicWriteStep> injected_step{AtomicWriteStep::None};
std::atomic<int> injected_error{0};

// Whether the injected failure is at `step`; if so, errno is set to it.
bool injected_failure_at(AtomicWriteStep step) {
    if (injected_step.load() != step) return false;
    errno = injected_error.load();
    return true;
}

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

// Writes all of `bytes` from the file's current position, going on after short writes and
// interruptions.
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

// Why a file that may only be replaced whole was not written.
std::string not_replaceable(const std::filesystem::path& directory, const char* refused,
                            int error_number) {
    return "cannot replace the file whole: its folder " + escaped_path(directory) + " refuses " +
           refused + " (" + std::strerror(error_number) + "); the file was left as it was";
}

// ---- Following symbolic links

// The file that `target` names once every symbolic link on the way is followed, also when that
// file does not exist; nothing with `error` set for a link that cannot be read or a loop.
std::optional<std::filesystem::path> followed_links(const std::filesystem::path& target,
                                                    std::string& error) {
    std::filesystem::path current = target;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT) return current;  // the named file does not exist (yet)
            error = os_error();
            return std::nullopt;
        }
        if (!S_ISLNK(info.st_mode)) return current;
        std::vector<char> text(size_t(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = ::readlink(current.c_str(), text.data(), text.size());
        if (length < 0) {
            error = os_error();
            return std::nullopt;
        }
        const std::filesystem::path next(std::string(text.data(), size_t(length)));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    error = std::strerror(ELOOP);
    return std::nullopt;
}

// ---- What the new file takes over from the old one

// Copies every extended attribute of `from` (among them the access control lists
// system.posix_acl_access and system.posix_acl_default, and the file's security label) to the
// open file `to`. An attribute that this file system or this user may not set is left out:
// the new file then has what a plain write by this user would have kept, less that attribute.
void copy_extended_attributes(const std::filesystem::path& from, int to) {
    const ssize_t list_size = ::listxattr(from.c_str(), nullptr, 0);
    if (list_size <= 0) return;  // none, or not supported here
    std::vector<char> names(static_cast<size_t>(list_size));
    const ssize_t listed = ::listxattr(from.c_str(), names.data(), names.size());
    if (listed <= 0) return;
    std::vector<char> value;
    for (size_t at = 0; at < size_t(listed);) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        const ssize_t value_size = ::getxattr(from.c_str(), name, nullptr, 0);
        if (value_size < 0) continue;
        value.resize(size_t(value_size));
        const ssize_t got = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (got < 0) continue;
        // A refusal is not an error, see above.
        ::fsetxattr(to, name, value.data(), size_t(got), 0);
    }
}

// ---- Writing in place

// Whether a refusal to create or rename a file in the directory leaves writing in place.
bool directory_refused(int error_number) {
    return error_number == EACCES || error_number == EPERM;
}

// Overwrites the existing, writable `destination` with `bytes`. The size is checked against
// the file size limit and the space reserved before the first byte is written, so that the
// common ways to fail leave the old file as it was.
bool write_in_place(const std::filesystem::path& destination, std::span<const uint8_t> bytes,
                    std::string& error) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        bytes.size() > limit.rlim_cur) {
        error = std::strerror(EFBIG);
        return false;
    }
    const int fd = ::open(destination.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = os_error();
        return false;
    }
    // Keeps the size, so a reservation that fails part way changes nothing one can read.
    if (!bytes.empty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        error = os_error();
        ::close(fd);
        return false;
    }
    // From here on the old contents are being replaced.
    const auto fail = [&](int error_number) {
        error = std::string(std::strerror(error_number)) +
                " (the file was being overwritten in place and may be incomplete)";
        ::close(fd);
        return false;
    };
    if (!write_all(fd, bytes)) return fail(errno);
    if (::ftruncate(fd, off_t(bytes.size())) != 0) return fail(errno);
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        error = os_error() + " (the file was being overwritten in place and may be incomplete)";
        return false;
    }
    return true;
}

}  // namespace

void inject_atomic_write_failure(AtomicWriteStep step, int error_number) {
    injected_error = error_number;
    injected_step = step;
}

std::optional<FileWrite> write_file_atomically(const std::filesystem::path& target,
                                               std::span<const uint8_t> bytes, std::string& error,
                                               InPlaceFallback in_place) {
    // A symbolic link is followed, so that the file it points at is replaced and the link
    // itself stays, as a plain write through the link would do.
    const std::optional<std::filesystem::path> resolved = followed_links(target, error);
    if (!resolved) return std::nullopt;
    const std::filesystem::path& destination = *resolved;
    std::filesystem::path directory = destination.parent_path();
    if (directory.empty()) directory = ".";

    std::optional<struct stat> existing;
    struct stat info {};
    if (::stat(destination.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = std::strerror(EISDIR);
            return std::nullopt;
        }
        if (!S_ISREG(info.st_mode)) {
            // Renaming over a device or a FIFO would replace the node itself.
            error = "not a regular file";
            return std::nullopt;
        }
        // A file the user may not write is refused, as a plain write would be: renaming over
        // it would replace a file that was made read-only on purpose.
        if (::access(destination.c_str(), W_OK) != 0) {
            error = os_error();
            return std::nullopt;
        }
        existing = info;
    } else if (errno != ENOENT) {
        error = os_error();
        return std::nullopt;
    } else if (destination != target) {
        // A link to a missing file: the file is made where the link points, so the directory
        // it points into must exist.
        struct stat directory_info {};
        if (::stat(directory.c_str(), &directory_info) != 0 || !S_ISDIR(directory_info.st_mode)) {
            error =
                "the symbolic link points into a folder that does not exist: " + directory.string();
            return std::nullopt;
        }
    }

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
        temporary = temporary_name(directory);
        // Mode 0666 lets the kernel apply the umask, as for any newly created file.
        fd = injected_failure_at(AtomicWriteStep::CreateTemporary)
                 ? -1
                 : ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int create_error = errno;
        if (existing && directory_refused(create_error)) {
            if (in_place == InPlaceFallback::Refused) {
                error = not_replaceable(directory, "a new file", create_error);
                return std::nullopt;
            }
            if (!write_in_place(destination, bytes, error)) return std::nullopt;
            return FileWrite::WrittenInPlace;
        }
        error = std::strerror(create_error);
        return std::nullopt;
    }

    const auto fail = [&](std::string description) -> std::optional<FileWrite> {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        error = std::move(description);
        return std::nullopt;
    };

    if (existing) {
        // Owner and group can only be kept where the process may give them away; a file that
        // ends up owned by the saving user is no loss, so a refusal is not an error.
        if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            // Ignored on purpose, see above.
        }
        // After the owner, whose change would drop a file capability again; before the mode,
        // which then sets the bits (and an access list's mask) exactly as they were.
        copy_extended_attributes(destination, fd);
        if (::fchmod(fd, existing->st_mode & 07777) != 0) return fail(os_error());
    }
    if (!write_all(fd, bytes)) return fail(os_error());
    if (::fsync(fd) != 0) return fail(os_error());
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0) return fail(os_error());
    if (injected_failure_at(AtomicWriteStep::Rename) ||
        ::rename(temporary.c_str(), destination.c_str()) != 0) {
        // A directory that lets files be created but not replaced (sticky, with the file
        // owned by someone else): the file may still be written where it is.
        const int rename_error = errno;
        ::unlink(temporary.c_str());
        if (existing && directory_refused(rename_error)) {
            if (in_place == InPlaceFallback::Refused) {
                error = not_replaceable(directory, "replacing the file", rename_error);
                return std::nullopt;
            }
            if (!write_in_place(destination, bytes, error)) return std::nullopt;
            return FileWrite::WrittenInPlace;
        }
        error = std::strerror(rename_error);
        return std::nullopt;
    }

    // Make the rename itself durable. The new file is in place already whatever happens here,
    // so a directory that cannot be synced (some file systems refuse) is not reported.
    const int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd >= 0) {
        ::fsync(directory_fd);
        ::close(directory_fd);
    }
    return FileWrite::Replaced;
}

}  // namespace pixveil
