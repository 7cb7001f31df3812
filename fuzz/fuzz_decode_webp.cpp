// Fuzzes the WebP decoder through decode_image ("webp"), then checks a lossless round trip through
// webp.
#include "fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pixveil::fuzz_decode(data, size, "webp", "webp");
}
