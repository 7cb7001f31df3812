// Scaling of samples wider than 8 bits down to 8 bits, rounded to the nearest value.
#pragma once

#include <cstdint>

namespace pixveil {

// A 16-bit sample scaled to 8 bits: round(v * 255 / 65535).
inline uint8_t scale_16_to_8(uint32_t v) {
    return uint8_t((v * 255 + 32767) / 65535);
}

// A sample in 0..max_value (1..65535) scaled to 0..255, rounded to the nearest value.
inline uint8_t scale_to_8(uint32_t v, uint32_t max_value) {
    return uint8_t((v * 255 + max_value / 2) / max_value);
}

}  // namespace pixveil
