// SipHash-2-4: a keyed 64-bit hash. Without the 128-bit key its outputs cannot be told from
// random numbers, which makes it a pseudo-random function of the message under a secret key.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pixveil {

using SipHashKey = std::array<uint64_t, 2>;  // the key's bytes 0..7 and 8..15, little-endian

uint64_t siphash_2_4(const SipHashKey& key, std::span<const uint8_t> message);

}  // namespace pixveil
