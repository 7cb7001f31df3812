// Fuzzes the JPEG decoder through decode_image ("jpg").
#include "fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pixveil::fuzz_decode(data, size, "jpg");
}
