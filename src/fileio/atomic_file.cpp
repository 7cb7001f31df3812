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
#include "fileio/file_write_registry.h"
#include "fileio/path_text.h"
#include "fileio/stale_temporary_files.h"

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
    char name[96];
    std::snprintf(name, sizeof name, "%.*s%ld-%016llx%.*s", int(kTemporaryFilePrefix.size()),
                  kTemporaryFilePrefix.data(), long(::getpid()), noise,
                  int(kTemporaryFileSuffix.size()), kTemporaryFileSuffix.data());
    return directory / name;
}

// Creates, registers and locks a fresh temporary file in `directory`, whose name goes to
// `temporary`; -1 with errno set when none can be made.
int create_temporary(const std::filesystem::path& directory, std::filesystem::path& temporary) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = temporary_name(directory);
        const int fd = injected_failure_at(AtomicWriteStep::CreateTemporary)
                           ? -1
                           : create_registered_temporary_file(temporary);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        if (lock_new_temporary_file(fd)) return fd;
        // Another process's sweep took the file in the moment before it was locked.
        ::close(fd);
        forget_temporary_file(temporary);
    }
    errno = EEXIST;
    return -1;
}

void discard_temporary(const std::filesystem::path& temporary) {
    ::unlink(temporary.c_str());
    forget_temporary_file(temporary);
}

// Makes a rename or an unlink in `directory` durable. Some file systems cannot sync a
// directory; what is asked of them is done all the same, so that is not reported.
void sync_directory(const std::filesystem::path& directory) {
    const int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd >= 0) {
        ::fsync(directory_fd);
        ::close(directory_fd);
    }
}

// Runs `step` as a commit step of the process's writes (file_write_registry.h); when the writes
// are abandoned and it does not run, `error` says so.
bool committed(std::string& error, const std::function<bool()>& step) {
    bool ran = false;
    if (run_commit_step([&] {
            ran = true;
            return step();
        })) {
        return true;
    }
    if (!ran) error = std::strerror(ECANCELED);
    return false;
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
                    std::string& error, bool& began) {
    began = false;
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
    began = true;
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

// Overwrites the existing, writable `destination` in place as one commit step; `written` is
// called inside it once the file is whole.
bool write_in_place_committed(const std::filesystem::path& destination,
                              std::span<const uint8_t> bytes, std::string& error, bool& began,
                              const std::function<void()>& written) {
    began = false;
    return committed(error, [&] {
        if (!write_in_place(destination, bytes, error, began)) return false;
        if (written) written();
        return true;
    });
}

// A copy of `bytes` beside `destination` under safety_copy_name, written, synced and given the
// file's permissions and owner before it gets its name; nothing where the directory or an
// existing file of that name does not allow it.
std::optional<std::filesystem::path> make_safety_copy(const std::filesystem::path& destination,
                                                      const std::filesystem::path& directory,
                                                      const struct stat& existing,
                                                      std::span<const uint8_t> bytes) {
    std::filesystem::path temporary;
    const int fd = create_temporary(directory, temporary);
    if (fd < 0) return std::nullopt;
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        // As for a replacement: a copy owned by the saving user is no loss.
    }
    bool whole =
        ::fchmod(fd, existing.st_mode & 07777) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    // The copy gets its name before the temporary file is let go of (and its lock with it); a
    // link never replaces an earlier copy or a file of the user's that has that name.
    const std::filesystem::path copy = safety_copy_name(destination);
    whole = whole && ::link(temporary.c_str(), copy.c_str()) == 0;
    discard_temporary(temporary);
    ::close(fd);
    if (!whole) return std::nullopt;
    sync_directory(directory);
    return copy;
}

// Overwrites `destination`, which has other names, in place, with a safety copy beside it for
// the time of the write. All of it is one commit step: a termination waits until the copy is
// gone again (or, after a failure half-way, stays as the only whole picture), rather than
// ending the process with a copy left beside a file that was not touched.
std::optional<FileWrite> write_linked_file(const std::filesystem::path& destination,
                                           const std::filesystem::path& directory,
                                           const struct stat& existing,
                                           std::span<const uint8_t> bytes, std::string& error,
                                           const std::function<void()>& written) {
    remove_stale_temporary_files(directory);
    const bool whole = committed(error, [&] {
        const std::optional<std::filesystem::path> copy =
            make_safety_copy(destination, directory, existing, bytes);
        if (!copy && file_writes_abandoned()) {
            error = std::strerror(ECANCELED);
            return false;
        }
        bool began = false;
        const bool done = write_in_place(destination, bytes, error, began);
        if (done && written) written();
        if (copy) {
            if (done || !began) {
                ::unlink(copy->c_str());
                sync_directory(directory);
            } else {
                error += "; the whole new picture is kept in " + path_text(*copy);
            }
        }
        return done;
    });
    if (!whole) return std::nullopt;
    return FileWrite::LinkedFileWrittenInPlace;
}

}  // namespace

std::filesystem::path safety_copy_name(const std::filesystem::path& file) {
    const std::filesystem::path name = file.filename();
    return file.parent_path() /
           (name.stem().string() + ".pixveil-safety-copy" + name.extension().string());
}

void inject_atomic_write_failure(AtomicWriteStep step, int error_number) {
    injected_error = error_number;
    injected_step = step;
}

std::optional<FileWrite> write_file_atomically(const std::filesystem::path& target,
                                               std::span<const uint8_t> bytes, std::string& error,
                                               InPlaceFallback in_place,
                                               const std::function<void()>& written) {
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

    // Renaming over a file with other names would leave them showing the old picture.
    if (existing && existing->st_nlink > 1) {
        if (in_place == InPlaceFallback::Refused) {
            error = "the file has " + std::to_string(existing->st_nlink) +
                    " names (hard links): replacing this one would leave the others showing "
                    "the old picture, and it is not overwritten in place; the file was left as "
                    "it was";
            return std::nullopt;
        }
        return write_linked_file(destination, directory, *existing, bytes, error, written);
    }

    remove_stale_temporary_files(directory);
    std::filesystem::path temporary;
    int fd = create_temporary(directory, temporary);
    if (fd < 0) {
        const int create_error = errno;
        if (existing && directory_refused(create_error)) {
            if (in_place == InPlaceFallback::Refused) {
                error = not_replaceable(directory, "a new file", create_error);
                return std::nullopt;
            }
            bool began = false;
            if (!write_in_place_committed(destination, bytes, error, began, written)) {
                return std::nullopt;
            }
            return FileWrite::WrittenInPlace;
        }
        error = std::strerror(create_error);
        return std::nullopt;
    }

    const auto fail = [&](std::string description) -> std::optional<FileWrite> {
        discard_temporary(temporary);
        ::close(fd);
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
    // The file stays open, and so locked against other processes' sweeps, until it has its
    // final name.
    int rename_error = ECANCELED;
    const bool renamed = committed(error, [&] {
        if (injected_failure_at(AtomicWriteStep::Rename) ||
            ::rename(temporary.c_str(), destination.c_str()) != 0) {
            rename_error = errno;
            return false;
        }
        if (written) written();
        return true;
    });
    if (!renamed) {
        // A directory that lets files be created but not replaced (sticky, with the file
        // owned by someone else): the file may still be written where it is.
        discard_temporary(temporary);
        ::close(fd);
        if (existing && directory_refused(rename_error)) {
            if (in_place == InPlaceFallback::Refused) {
                error = not_replaceable(directory, "replacing the file", rename_error);
                return std::nullopt;
            }
            bool began = false;
            if (!write_in_place_committed(destination, bytes, error, began, written)) {
                return std::nullopt;
            }
            return FileWrite::WrittenInPlace;
        }
        error = std::strerror(rename_error);
        return std::nullopt;
    }
    forget_temporary_file(temporary);
    // Its bytes were synced before the rename: closing can no longer lose any of them.
    ::close(fd);

    // Make the rename itself durable. The new file is in place already whatever happens here,
    // so a directory that cannot be synced (some file systems refuse) is not reported.
    sync_directory(directory);
    return FileWrite::Replaced;
}

}  // namespace pixveil
