// Fuzzes the JPEG XL decoder through decode_image ("jxl").
#include "fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pixveil::fuzz_decode(data, size, "jxl");
}
