// Mapping the pages of a picture's buffer ahead of its first write; see picture_memory.h.
#include "editing/picture_memory.h"

#include <algorithm>

#include "editing/task_pool.h"
#include "editing/usable_cores.h"

namespace pixveil {

namespace {

// Linux 5.14's MADV_POPULATE_WRITE, named here for C libraries whose headers predate it.
#if defined(__linux__)
#if defined(MADV_POPULATE_WRITE)
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif
#endif

// More threads than this only wait for each other in the kernel's page allocator.
constexpr unsigned kMostPopulatingThreads = 4;
// Each task maps this much: whole huge pages, few enough tasks that starting one costs little.
constexpr uintptr_t kPopulateChunk = uintptr_t(8) << 20;

}  // namespace

void populate_pages([[maybe_unused]] void* data, [[maybe_unused]] size_t size) {
#if defined(__linux__)
    constexpr uintptr_t kPage = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPage - 1);
    if (end <= begin) return;
    const size_t chunks = size_t((end - begin + kPopulateChunk - 1) / kPopulateChunk);
    const unsigned threads =
        unsigned(std::min<size_t>({usable_cores(), kMostPopulatingThreads, chunks}));
    run_tasks(threads, chunks, [begin, end](size_t chunk, unsigned) {
        const uintptr_t from = begin + chunk * kPopulateChunk;
        const uintptr_t to = std::min(end, from + kPopulateChunk);
        // A kernel without it says EINVAL: the pages are then mapped as they are written.
        (void)madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
    });
#endif
}

}  // namespace pixveil
