// The picture to save, composed band by band as an encoder asks for its rows: the source with
// the edit layer laid over it, each band settled for the encoder (saved_pixels.h) in a buffer of
// one band that each thread of the encoder keeps, so saving never makes a full-size copy the
// encoder does not need.
#pragma once

#include <cstdint>
#include <vector>

#include "editing/edit_layer.h"
#include "editing/rgba_image.h"
#include "fileio/image_codec.h"

namespace pixveil {

class ComposedBands {
  public:
    // `layer` must have the size of `source`; both must outlive this.
    ComposedBands(const RgbaImage& source, const EditLayer& layer, AlphaChannel alpha);

    uint32_t width() const { return source_.width; }
    uint32_t height() const { return source_.height; }
    const EditLayer& layer() const { return layer_; }

    // Rows [y0, y1) composed and settled into `scratch` (resized to hold them), rows width() * 4
    // bytes apart; returns scratch.data(). Reads only what the constructor was given, so
    // several threads may call it at once, each with its own scratch.
    const uint8_t* rows_into(uint32_t y0, uint32_t y1, std::vector<uint8_t>& scratch) const;

    // The whole picture composed and settled at once, for encoders that take only a whole
    // picture.
    RgbaImage whole() const;

  private:
    const RgbaImage& source_;
    const EditLayer& layer_;
    AlphaChannel alpha_;
};

}  // namespace pixveil
