// The chunk policy of saved PNG files; see saved_png_chunks.h.
#include "fileio/saved_png_chunks.h"

#include <cstring>

#include "fileio/exif_orientation.h"
#include "fileio/exif_thumbnail.h"
#include "fileio/xmp_thumbnail.h"

namespace pixveil {

std::vector<std::vector<uint8_t>> chunks_for_saved_png(
    const std::vector<std::vector<uint8_t>>& stored) {
    std::vector<std::vector<uint8_t>> chunks;
    chunks.reserve(stored.size());
    for (const std::vector<uint8_t>& chunk : stored) {
        const bool exif = chunk.size() >= 8 && std::memcmp(chunk.data() + 4, "eXIf", 4) == 0;
        // An XMP packet (iTXt) can hold a thumbnail of the unedited picture as well; every
        // other chunk comes back from xmp_chunk_without_thumbnail as it was.
        chunks.push_back(
            exif ? png_exif_chunk_with_orientation_reset(exif_chunk_without_thumbnail(chunk))
                 : xmp_chunk_without_thumbnail(chunk));
    }
    return chunks;
}

}  // namespace pixveil
