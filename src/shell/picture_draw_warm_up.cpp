// The unseen first draw of a picture-like texture; see picture_draw_warm_up.h.
#include "shell/picture_draw_warm_up.h"

#include <imgui.h>

#include <vector>

#include "ui/display_texture.h"

namespace pixveil {

void warm_up_picture_drawing(PictureDrawWarmUp& warm_up, TextureStore& textures,
                             bool& repaint_requested) {
    if (warm_up.frames > 2) return;
    ++warm_up.frames;
    if (warm_up.frames == 1) {
        repaint_requested = true;
    } else if (warm_up.frames == 2) {
        // Neither side a power of two, like nearly every picture's texture.
        static constexpr uint8_t kClear[3 * 3 * 4] = {};
        const TextureId id = textures.create_texture(kDisplayTextureName, 3, 3, kClear, 3);
        if (id == 0) return;
        warm_up.texture.emplace(&textures, 3, 3, std::vector<TextureTile>{{id, 0, 0, 3, 3}});
        ImGui::GetForegroundDrawList()->AddImage(textures.imgui_texture_id(id), ImVec2(0, 0),
                                                 ImVec2(1, 1));
        repaint_requested = true;
    } else {
        warm_up.texture.reset();
    }
}

}  // namespace pixveil
