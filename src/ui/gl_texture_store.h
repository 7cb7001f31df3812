// The OpenGL texture store: straight RGBA8 textures with linear filtering, clamped to the edge.
// Needs a current OpenGL 3 context for its whole life.
#pragma once

#include "ui/texture_store.h"

namespace pixveil {

class GlTextureStore final : public TextureStore {
  public:
    using ProcLoader = void* (*)(const char* name);

    // Reads the texture size limit, and looks up glObjectLabel through `load_proc` so textures
    // carry their names in GL debuggers where the driver has it.
    explicit GlTextureStore(ProcLoader load_proc);

    uint32_t max_texture_size() const override { return max_size_; }
    TextureId create_texture(std::string_view name, uint32_t width, uint32_t height,
                             const uint8_t* rgba, uint32_t row_length) override;
    TextureId create_empty_texture(std::string_view name, uint32_t width, uint32_t height) override;
    void update_texture(TextureId id, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                        const uint8_t* rgba, uint32_t row_length) override;
    void release_texture(TextureId id) override;
    void* imgui_texture_id(TextureId id) const override;

  private:
    using ObjectLabelFn = void (*)(unsigned identifier, unsigned name, int length,
                                   const char* label);
    // Both creations; `rgba` null leaves the pixels undefined.
    TextureId make_texture(std::string_view name, uint32_t width, uint32_t height,
                           const uint8_t* rgba, uint32_t row_length);

    uint32_t max_size_ = 0;
    ObjectLabelFn object_label_ = nullptr;
};

}  // namespace pixveil
