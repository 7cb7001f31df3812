// The write callback that stb_image_write's *_to_func calls use to append the encoded bytes
// to a byte vector.
#pragma once

#include <cstdint>
#include <vector>

namespace pixveil {

// `context` is the std::vector<uint8_t> to append to.
inline void append_stb_output(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* begin = static_cast<const uint8_t*>(data);
    out->insert(out->end(), begin, begin + size);
}

}  // namespace pixveil
