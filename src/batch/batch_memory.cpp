// The C library's memory policy for the batch tool; see batch_memory.h.
#include "batch/batch_memory.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pixveil::batch {

void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
    // Large blocks are otherwise mapped on their own and unmapped when freed (glibc's mapping
    // threshold stops at 32 MiB); from the heaps they are reused. Nor is a heap's free top
    // trimmed back to the system.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace pixveil::batch
