// Composing the picture to save band by band; see composed_bands.h.
#include "fileio/composed_bands.h"

#include <cassert>

#include "editing/layers.h"
#include "fileio/saved_pixels.h"

namespace pixveil {

ComposedBands::ComposedBands(const RgbaImage& source, const EditLayer& layer, AlphaChannel alpha)
    : source_(source), layer_(layer), alpha_(alpha) {
    assert(layer.width() == source.width && layer.height() == source.height &&
           "the edit layer has the source's size");
}

void ComposedBands::reserve_rows(uint32_t rows) {
    band_.resize(size_t(source_.width) * rows * 4);
}

const uint8_t* ComposedBands::rows(uint32_t y0, uint32_t y1) {
    const size_t stride = size_t(source_.width) * 4;
    assert(y0 <= y1 && y1 <= source_.height && size_t(y1 - y0) * stride <= band_.size() &&
           "a band of reserved size inside the picture");
    const PixelRect band{0, int32_t(y0), int32_t(source_.width), int32_t(y1)};
    compose_area_into(source_, layer_, band, band_.data(), stride);
    settle_pixels_for_encoder(band_.data(), size_t(y1 - y0) * stride, alpha_);
    return band_.data();
}

RgbaImage ComposedBands::whole() const {
    RgbaImage out = compose_layers(source_, layer_);
    settle_pixels_for_encoder(out.pixels.data(), out.pixels.size(), alpha_);
    return out;
}

}  // namespace pixveil
