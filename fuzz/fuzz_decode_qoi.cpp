// Fuzzes the QOI decoder through decode_image ("qoi"), then checks a lossless round trip through
// qoi.
#include "fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pixveil::fuzz_decode(data, size, "qoi", "qoi");
}
