// Fuzzes the Netpbm decoder through decode_image ("pnm"), then checks a lossless round trip through
// pam.
#include "fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pixveil::fuzz_decode(data, size, "pnm", "pam");
}
