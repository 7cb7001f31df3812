// Pictures about to be written whole: room reserved for their bytes, asked for as huge pages.
#pragma once

#include <cstdint>

#include "editing/rgba_image.h"

namespace pixveil {

// Room for a w x h picture whose every byte the caller is about to write: the pixel vector
// is reserved but left empty. The bytes of a large picture are fresh pages from the system,
// and faulting them in 4 KiB at a time costs several times a memcpy of the picture; asking
// for huge pages first makes that cheap. The request is a hint: if the system declines it,
// the picture is the same, only slower to make.
RgbaImage reserve_image_for_writing(uint32_t w, uint32_t h);

}  // namespace pixveil
