// Fuzzes the TGA decoder through decode_image ("tga"), then checks a lossless round trip through
// tga.
#include "fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pixveil::fuzz_decode(data, size, "tga", "tga");
}
