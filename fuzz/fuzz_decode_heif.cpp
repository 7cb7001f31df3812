// Fuzzes the HEIF-family decoder (HEIC, AVIF) through decode_image ("heic").
#include "fuzz_decode.h"

// libdav1d keeps a small allocation when it gives up on some damaged AV1 streams; the leak is
// inside the library, bounded per file, and not ours to fix, so the fuzzer does not stop on it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdav1d.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return pixveil::fuzz_decode(data, size, "heic");
}
