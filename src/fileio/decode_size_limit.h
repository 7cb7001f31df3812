// The size check that every decoder makes from a file's header, before it allocates the
// picture: zero sizes are refused, and so is anything over kMaxDecodedBytes as 8-bit RGBA.
#pragma once

#include <cstdint>
#include <string>

namespace pixveil {

// True when a width x height picture is not empty and fits kMaxDecodedBytes as 8-bit RGBA.
// Otherwise false, with `error` saying why (and giving the dimensions). Never overflows.
bool check_decoded_size(uint64_t width, uint64_t height, std::string& error);

}  // namespace pixveil
