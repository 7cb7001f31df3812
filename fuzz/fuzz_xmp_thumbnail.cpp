// Fuzzes the XMP thumbnail removal: a readable packet only loses bytes, in order, and a second
// pass finds nothing more to remove; an iTXt chunk comes back either as it was or rewritten
// with a correct length, type and CRC.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/png_metadata.h"
#include "fileio/xmp_thumbnail.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Whether `small` can be made from `big` by deleting bytes.
bool is_subsequence(std::string_view small, std::string_view big) {
    size_t at = 0;
    for (char c : big) {
        if (at < small.size() && small[at] == c) ++at;
    }
    return at == small.size();
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pixveil;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::optional<std::string> cleaned = xmp_without_thumbnails(text);
    if (cleaned) {
        check(cleaned->size() <= size);
        check(is_subsequence(*cleaned, text));
        check(xmp_without_thumbnails(*cleaned) == cleaned);
    }

    // The same bytes as the text of an uncompressed XMP chunk, and as a whole chunk's data.
    std::vector<uint8_t> itxt(kXmpKeyword.begin(), kXmpKeyword.end());
    itxt.insert(itxt.end(), {0, 0, 0, 0, 0});
    itxt.insert(itxt.end(), data, data + size);
    for (const std::vector<uint8_t>& chunk :
         {make_png_chunk("iTXt", itxt), make_png_chunk("iTXt", std::span(data, size))}) {
        const std::vector<uint8_t> out = xmp_chunk_without_thumbnail(chunk);
        if (out == chunk) continue;
        check(out.size() >= 12 && be32(out, 0) + 12 == out.size());
        check(std::string_view(reinterpret_cast<const char*>(out.data()) + 4, 4) == "iTXt");
        check(be32(out, out.size() - 4) ==
              uint32_t(crc32(0, out.data() + 4, uInt(out.size() - 8))));
        check(xmp_chunk_without_thumbnail(out) == out);
    }
    return 0;
}
