// Placeholder until this part is written.
#include "editing/display_texture.h"

namespace pixveil {
void refresh_display_texture(AppState&, TextureStore&) {}
}  // namespace pixveil
