// Fuzzes the BMP decoder through decode_image ("bmp"), then checks a lossless round trip through
// bmp.
#include "fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pixveil::fuzz_decode(data, size, "bmp", "bmp");
}
