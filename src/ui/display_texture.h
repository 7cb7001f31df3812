// Keeping the display texture in step with a document's layers: the document reports what
// changed, this uploads it.
#pragma once

#include <cstdint>
#include <optional>

#include "editing/document.h"
#include "ui/texture_store.h"

namespace pixveil {

struct DisplayTexture {
    std::optional<TextureHandle> display_texture;  // the composed picture, "display_img"
    uint64_t texture_generation = 0;  // the document's edit_generation it was last brought to
    uint64_t picture_serial = 0;      // the document's picture it was built for
};

// Builds display_texture when it is absent or shows another picture, or brings it up to date
// when the document's edit_generation differs from texture_generation. Does nothing otherwise.
// Composes and uploads only what changed since the texture was last brought up to date: the
// document's changed tiles within its changed area, which it then clears. A picture larger
// than the store's texture limit is held as a grid of textures, each updated with its part.
void refresh_display_texture(DisplayTexture& display, Document& doc, TextureStore& textures);

}  // namespace pixveil
