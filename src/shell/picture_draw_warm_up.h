// Drawing one texture like a picture's, unseen, right after the start. A software OpenGL
// renderer (Mesa's llvmpipe: virtual machines, remote desktops, machines without a GPU driver)
// compiles its code for sampling a texture the first time a texture with that sampler state is
// drawn, some 50 ms that would otherwise fall into the frame that shows the first picture
// opened. The window's second frame takes that time instead, while nobody waits for it.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/texture_store.h"

namespace pixveil {

struct PictureDrawWarmUp {
    uint32_t frames = 0;                   // frames seen so far, up to the warm-up
    std::optional<TextureHandle> texture;  // drawn in the last frame, released in this one
};

// In every frame, before the frame's draw data is made: in the first frame asks for a second
// one; in the second draws a transparent 3 x 3 texture, made as the display textures are, over
// the window's top-left point, where it changes nothing, and asks for a third; in the third
// releases it. Nothing afterwards.
void warm_up_picture_drawing(PictureDrawWarmUp& warm_up, TextureStore& textures,
                             bool& repaint_requested);

}  // namespace pixveil
