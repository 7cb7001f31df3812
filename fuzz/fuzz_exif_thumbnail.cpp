// Fuzzes the Exif thumbnail removal: whatever the block holds, the result only zeroes bytes
// or cuts off the end, and removing again changes nothing more. Also the cleaning of XMP
// packets in the block, which keeps its size and writes only inside the block.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fileio/exif_thumbnail.h"
#include "fileio/exif_xmp.h"
#include "fileio/png_metadata.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const std::vector<uint8_t> out = pixveil::exif_without_thumbnail(input);
    check(out.size() <= size);
    for (size_t i = 0; i < out.size(); ++i)
        check(out[i] == data[i] || out[i] == 0);
    check(pixveil::exif_without_thumbnail(out) == out);

    const std::vector<uint8_t> chunk = pixveil::make_png_chunk("eXIf", input);
    const std::vector<uint8_t> stripped = pixveil::exif_chunk_without_thumbnail(chunk);
    check(stripped == (out.size() == size && std::equal(out.begin(), out.end(), data)
                           ? chunk
                           : pixveil::make_png_chunk("eXIf", out)));

    // Packets are rewritten in place: the block keeps its size, and the cleaning of the
    // stripped block, as a saved file gets it, too.
    check(pixveil::exif_with_xmp_cleaned(input).size() == size);
    check(pixveil::exif_with_xmp_cleaned(out).size() == out.size());
    return 0;
}
