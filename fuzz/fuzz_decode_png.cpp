// Fuzzes the PNG decoder through decode_image ("png"), then checks a lossless round trip through
// png.
#include "fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pixveil::fuzz_decode(data, size, "png", "png");
}
