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

namespace {

// `out` needs room for (y1 - y0) * width * 4 bytes; the band is composed there first and then
// settled in place, so `source` keeps its pixels.
void compose_and_settle(const RgbaImage& source, const EditLayer& layer, AlphaChannel alpha,
                        uint32_t y0, uint32_t y1, uint8_t* out) {
    const size_t stride = size_t(source.width) * 4;
    const PixelRect band{0, int32_t(y0), int32_t(source.width), int32_t(y1)};
    compose_area_into(source, layer, band, out, stride);
    settle_pixels_for_encoder(out, size_t(y1 - y0) * stride, alpha);
}

}  // namespace

const uint8_t* ComposedBands::rows_into(uint32_t y0, uint32_t y1,
                                        std::vector<uint8_t>& scratch) const {
    assert(y0 <= y1 && y1 <= source_.height && "a band inside the picture");
    const size_t bytes = size_t(y1 - y0) * source_.width * 4;
    // The buffer grows but never shrinks: at 1000 pixels wide, 64 rows take 256000 bytes, and a
    // last band of 10 rows then fills just the first 40000, with older rows left behind them.
    // Callers must go by y1 - y0, not by scratch.size().
    if (scratch.size() < bytes) scratch.resize(bytes);
    compose_and_settle(source_, layer_, alpha_, y0, y1, scratch.data());
    return scratch.data();
}

RgbaImage ComposedBands::whole() const {
    RgbaImage out = compose_layers(source_, layer_);
    // Settled with the same `alpha_` as the bands, in one pass over the whole buffer.
    settle_pixels_for_encoder(out.pixels.data(), out.pixels.size(), alpha_);
    return out;
}

}  // namespace pixveil
