// Keeping the display texture in step with the layers.
#pragma once

#include "editing/pixel_geometry.h"

namespace pixveil {

struct AppState;
class TextureStore;

// Builds display_texture when it is absent, or brings it up to date when edit_generation
// differs from texture_generation. Does nothing otherwise.
// Composes and uploads only what changed since the texture was built: the tiles marked in
// display_dirty_tiles within display_dirty_area. A picture larger than the store's texture
// limit is held as a grid of textures, each updated with its own part.
void refresh_display_texture(AppState& state, TextureStore& textures);

// Notes that `area` of the layers changed and has to be uploaded again.
void mark_display_dirty(AppState& state, const PixelRect& area);

}  // namespace pixveil
