// Decoding one UTF-8 sequence, strictly: no overlong forms, no surrogates, nothing above
// U+10FFFF. Shared by the path texts and the escaping of outside text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pixveil {

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0 when it is ill-formed;
// `consumed` is then the length of the maximal ill-formed subpart (at least 1). `code_point`
// receives the decoded value of a well-formed sequence.
inline size_t decode_utf8_sequence(std::string_view bytes, size_t& consumed, uint32_t& code_point) {
    const auto byte = [&](size_t i) { return uint8_t(bytes[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        consumed = 1;
        code_point = lead;
        return 1;
    }
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the range allowed for the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        consumed = 1;
        return 0;
    }
    uint32_t value = lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) {
        const bool in_range = i < bytes.size() && byte(i) >= (i == 1 ? low : 0x80) &&
                              byte(i) <= (i == 1 ? high : 0xBF);
        if (!in_range) {
            consumed = i;
            return 0;
        }
        value = (value << 6) | (byte(i) & 0x3F);
    }
    consumed = length;
    code_point = value;
    return length;
}

}  // namespace pixveil
