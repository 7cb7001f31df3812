// Placeholder until this part is written.
#include "editing/mosaic.h"

namespace pixveil {
RgbaImage mosaic_region(const RgbaImage&, int32_t, int32_t, int32_t, int32_t, int32_t) { return {}; }
}  // namespace pixveil
