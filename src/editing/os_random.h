// Random bytes from the operating system's random source, for secrets that must not be guessed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pixveil {

// Fills `out` from the kernel's random source; false with a readable description in `error`
// when the system gives none.
bool fill_from_os_random(std::span<uint8_t> out, std::string& error);

}  // namespace pixveil
