// Random bytes through getrandom(2), which waits only until the kernel's pool was first seeded
// and never returns predictable bytes.
#include "editing/os_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace pixveil {

bool fill_from_os_random(std::span<uint8_t> out, std::string& error) {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;  // a signal arrived before any byte: ask again
            error = std::strerror(errno);
            return false;
        }
        done += size_t(got);
    }
    return true;
}

}  // namespace pixveil
