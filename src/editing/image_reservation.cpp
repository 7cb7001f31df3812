// Reserving a picture's bytes as huge pages; see image_reservation.h.
#include "editing/image_reservation.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pixveil {

RgbaImage reserve_image_for_writing(uint32_t w, uint32_t h) {
    RgbaImage image;
    image.width = w;
    image.height = h;
    const size_t bytes = size_t(w) * h * 4;
    image.pixels.reserve(bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    if (bytes >= 4 * kHugePage) {
        const auto data = reinterpret_cast<uintptr_t>(image.pixels.data());
        const uintptr_t begin = (data + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t end = (data + bytes) & ~(kHugePage - 1);
        if (end > begin) {
            // The result is ignored on purpose: a declined hint changes nothing but speed.
            (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        }
    }
#endif
    return image;
}

}  // namespace pixveil
