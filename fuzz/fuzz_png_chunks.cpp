// Fuzzes the PNG metadata capture and insertion with arbitrary bytes, checking the shape of
// what they return.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "fileio/png_metadata.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool kept(const uint8_t* type) {
    for (auto name : pixveil::kKeptPngChunkTypes) {
        if (std::memcmp(type, name.data(), 4) == 0) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const std::vector<std::vector<uint8_t>> chunks = pixveil::capture_png_metadata(input);
    size_t total = 0;
    for (const auto& chunk : chunks) {
        // Whole chunks of kept types, each a verbatim piece of the input.
        check(chunk.size() >= 12 && be32(chunk.data()) + 12ull == chunk.size());
        check(kept(chunk.data() + 4));
        total += chunk.size();
    }
    check(total <= size);

    // The input as the encoded stream, its own chunks inserted: either unchanged or longer by
    // exactly the inserted bytes, with the original bytes around them.
    const std::vector<uint8_t> original(data, data + size);
    const std::vector<uint8_t> inserted = pixveil::insert_png_metadata(original, chunks);
    if (inserted.size() != original.size()) {
        check(inserted.size() == original.size() + total);
        check(std::memcmp(inserted.data(), data, 8) == 0);
    } else {
        check(inserted == original);
    }
    return 0;
}
