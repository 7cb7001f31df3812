// The stroke's key lives in AppState from the stroke's first protected mosaic to its end.
#include "editing/stroke_protection.h"

#include <algorithm>
#include <string>

#include "shell/app_state.h"

namespace pixveil {

// Maps the state's option to a protection mode and, for a protected mosaic, passes the pixels on
// with a key kept in the state, drawn on first need.
MosaicProtection tool_stroke_protection(const AppState& state) {
    return state.secure_mosaic ? MosaicProtection::AgainstGuessing : MosaicProtection::Plain;
}

bool protect_stroke_mosaic(AppState& state, RgbaImage& mosaic, const PixelRect& area,
                           MosaicProtection protection) {
    if (protection == MosaicProtection::Plain) return true;
    if (!state.source_image) return false;
    // A key already present is reused; a failed draw leaves it empty, so the next call tries
    // again.
    if (!state.stroke_key) {
        std::string error;
        state.stroke_key = draw_stroke_key(error);
        if (!state.stroke_key) {
            state.status_message = "復元防止の乱数を得られませんでした: " + error;
            return false;
        }
    }
    // Size 0 becomes 1, and the cap of 2^30 keeps the cast within int32_t.
    add_block_offsets(mosaic, state.source_image->width, state.source_image->height, area,
                      int32_t(std::clamp<uint32_t>(state.mosaic_size, 1, 1u << 30)),
                      *state.stroke_key);
    return true;
}

}  // namespace pixveil
