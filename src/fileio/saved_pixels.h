// The composed picture as it goes to an encoder. A pixel with alpha 0 is invisible, yet its colour
// bytes still hold whatever the decoded file had there; no file may show them.
#pragma once

#include "editing/rgba_image.h"
#include "fileio/image_codec.h"

namespace pixveil {

// `composed` made safe to write with an encoder that keeps or drops the alpha byte.
// Kept: every pixel with alpha 0 gets red, green and blue 0; every other pixel is unchanged.
// Dropped: the picture composed over white, as viewers show transparency, with alpha 255
// everywhere; opaque pixels keep their colour exactly.
RgbaImage pixels_for_encoder(RgbaImage composed, AlphaChannel alpha);

// The same for `bytes` bytes of RGBA pixels in place: one band of rows of a picture that is
// settled band by band on its way to the encoder.
void settle_pixels_for_encoder(uint8_t* pixels, size_t bytes, AlphaChannel alpha);

}  // namespace pixveil
