// Keeping the display texture in step with the layers.
#pragma once

namespace pixveil {

struct AppState;
class TextureStore;

// Builds display_texture when it is absent, or brings it up to date when edit_generation
// differs from texture_generation. Does nothing otherwise.
void refresh_display_texture(AppState& state, TextureStore& textures);

}  // namespace pixveil
