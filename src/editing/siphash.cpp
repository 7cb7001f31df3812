// SipHash-2-4 over a byte message: two compression rounds per 8-byte word, four finalisation
// rounds, the message length in the top byte of the last word.
#include "editing/siphash.h"

#include <bit>

namespace pixveil {

namespace {

// Hashes a byte message to 64 bits by mixing it word by word into four state words seeded from the
// key. siphash_2_4 reads words with load_le64 and passes them to absorb in message order.
struct SipState {
    uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void absorb(uint64_t word) {
        v3 ^= word;
        round();
        round();
        v0 ^= word;
    }
};

// Assembles the word by shifts, so host byte order and alignment of `p` don't matter. `n` must not
// exceed 8; 0 gives 0.
uint64_t load_le64(const uint8_t* p, size_t n) {
    uint64_t word = 0;
    for (size_t i = 0; i < n; ++i)
        word |= uint64_t(p[i]) << (8 * i);
    return word;
}

}  // namespace

uint64_t siphash_2_4(const SipHashKey& key, std::span<const uint8_t> message) {
    SipState s{key[0] ^ 0x736f6d6570736575ull, key[1] ^ 0x646f72616e646f6dull,
               key[0] ^ 0x6c7967656e657261ull, key[1] ^ 0x7465646279746573ull};
    const size_t whole = message.size() / 8 * 8;
    for (size_t i = 0; i < whole; i += 8)
        s.absorb(load_le64(message.data() + i, 8));
    // At most 7 bytes remain, leaving the top byte free for the length modulo 256: a 12-byte
    // message puts 4 bytes low and 12 in bits 56 to 63.
    const uint64_t last =
        load_le64(message.data() + whole, message.size() - whole) | uint64_t(message.size()) << 56;
    s.absorb(last);
    s.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace pixveil
