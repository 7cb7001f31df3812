// Fuzzes the TIFF decoder through decode_image ("tif"), then checks a lossless round trip through
// tif.
#include "fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pixveil::fuzz_decode(data, size, "tif", "tif");
}
