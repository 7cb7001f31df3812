// A bounds-checked look at font file bytes before they reach the rasteriser, which trusts its
// input and would read past a truncated or foreign file.
#pragma once

#include <cstdint>
#include <span>

namespace pixveil {

// True when `bytes` hold a TrueType or OpenType font, or a collection of them, whose face
// `face_index` lists the tables the rasteriser needs, each lying inside the data.
bool is_usable_font(std::span<const uint8_t> bytes, int face_index);

}  // namespace pixveil
