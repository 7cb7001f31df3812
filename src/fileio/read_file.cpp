// Reading whole files; see read_file.h.
#include "fileio/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "editing/picture_memory.h"

namespace pixveil {

namespace {

// Closes the descriptor when the read is over, whichever way it ends.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

}  // namespace

std::optional<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                    std::string& error) {
    // O_NONBLOCK keeps a FIFO from blocking the open; regular files ignore it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    FdCloser closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        error = std::strerror(EISDIR);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return std::nullopt;
    }
    if (uint64_t(info.st_size) > kMaxFileBytes) {
        error = "file is too large: " + std::to_string(info.st_size) + " bytes, at most " +
                std::to_string(kMaxFileBytes) + " are read";
        return std::nullopt;
    }

    std::vector<uint8_t> bytes;
    try {
        // One byte more than the size that fstat gave, so that a file which grew in between
        // is noticed by the loop below rather than cut short.
        resize_picture_bytes(bytes, size_t(info.st_size) + 1);
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read a file of " + std::to_string(info.st_size) + " bytes";
        return std::nullopt;
    }
    size_t filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (bytes.size() > kMaxFileBytes) {
                error = "file is too large: more than " + std::to_string(kMaxFileBytes) + " bytes";
                return std::nullopt;
            }
            try {
                bytes.resize(bytes.size() * 2);
            } catch (const std::bad_alloc&) {
                error = "not enough memory to read the file";
                return std::nullopt;
            }
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0) break;
        filled += size_t(got);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace pixveil
