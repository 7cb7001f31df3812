// Memory for whole pictures. A picture of many megabytes lives in fresh pages that the system
// maps one by one as they are first written: with 4 KiB pages a 24-megapixel picture takes
// some 23 000 page faults, which cost about as long as decoding it. Asked to, Linux backs such
// a buffer with 2 MiB pages instead, 512 times fewer faults for the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pixveil {

// Buffers below this size are left to the allocator as they come: they span few huge pages.
inline constexpr size_t kHugePageAdviceBytes = size_t(8) << 20;

// Tells the system that the whole pages inside [data, data + size), not yet written, may be
// backed by huge pages. Only advice: where it is not taken, nothing changes but the speed.
inline void advise_huge_pages([[maybe_unused]] void* data, [[maybe_unused]] size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kPage = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// Has the system map the pages of [data, data + size), not yet written, by several threads at
// once (up to four of the usable cores), ready to be written. Where the memory is fresh, the
// system must find, and zero, every page on its first write: for a 24-megapixel picture that
// takes a single thread 70-100 ms (as long as decoding it), a few threads together a fraction
// of it. Only a hint too: where the system cannot do it, the pages are mapped as first written.
void populate_pages(void* data, size_t size);

// bytes.reserve(size); a large new buffer is advised onto huge pages beyond the bytes held and
// those pages are mapped by several threads, before they are first written. For pictures and
// for the files that hold them.
inline void reserve_picture_bytes(std::vector<uint8_t>& bytes, size_t size) {
    if (size <= bytes.capacity()) return;
    bytes.reserve(size);
    if (size >= kHugePageAdviceBytes) {
        advise_huge_pages(bytes.data() + bytes.size(), size - bytes.size());
        populate_pages(bytes.data() + bytes.size(), size - bytes.size());
    }
}

// bytes.resize(size), the new bytes 0, in a buffer made as reserve_picture_bytes makes it.
inline void resize_picture_bytes(std::vector<uint8_t>& bytes, size_t size) {
    reserve_picture_bytes(bytes, size);
    bytes.resize(size);
}

}  // namespace pixveil
