// Keeping the display texture in step with a document's layers: the document reports what
// changed, this uploads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "editing/document.h"
#include "ui/texture_store.h"

namespace pixveil {

// The name the display texture's textures are made under.
inline constexpr std::string_view kDisplayTextureName = "display_img";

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
//
// `reduction` is the most this frame's view lets the texture be reduced (display_reduction):
// a texture is built reduced by exactly that much, and one reduced by more is built again; a
// finer one is kept. A reduced texture is updated by whole blocks: the changed area is widened
// to them, composed at full size and reduced.
void refresh_display_texture(DisplayTexture& display, Document& doc, TextureStore& textures,
                             uint32_t reduction = 1);

// Makes `texture`, which holds exactly the source picture of a document just opened (its layer
// still blank), or that picture reduced by the texture's reduction, the display texture of it,
// up to date, so that no frame builds another. A texture of another size, or a document whose
// layer has tiles, is released instead and the next refresh builds the texture as usual.
void adopt_display_texture(DisplayTexture& display, Document& doc, TextureHandle texture);

}  // namespace pixveil
