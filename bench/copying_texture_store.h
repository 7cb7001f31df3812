// A texture store for benchmarks that copies every uploaded rectangle into memory of its own,
// row by row, the way a driver takes the bytes of a texture upload.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/texture_store.h"

namespace pixveil::bench {

class CopyingTextureStore final : public TextureStore {
  public:
    uint32_t limit = 16384;

    uint32_t max_texture_size() const override { return limit; }

    TextureId create_texture(std::string_view, uint32_t width, uint32_t height, const uint8_t* rgba,
                             uint32_t row_length) override {
        const TextureId id = next_id_++;
        Texture& tex = textures_[id];
        tex.width = width;
        tex.height = height;
        // Fresh memory that the upload fills, as a driver takes it: not zeroed first.
        tex.bytes.reset(new uint8_t[size_t(width) * height * 4]);
        copy_in(tex, 0, 0, width, height, rgba, row_length);
        return id;
    }

    TextureId create_empty_texture(std::string_view, uint32_t width, uint32_t height) override {
        const TextureId id = next_id_++;
        Texture& tex = textures_[id];
        tex.width = width;
        tex.height = height;
        // Its memory is first touched by the updates that fill it.
        tex.bytes.reset(new uint8_t[size_t(width) * height * 4]);
        return id;
    }

    void update_texture(TextureId id, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                        const uint8_t* rgba, uint32_t row_length) override {
        copy_in(textures_.at(id), x, y, width, height, rgba, row_length);
    }

    void release_texture(TextureId id) override { textures_.erase(id); }

    void* imgui_texture_id(TextureId id) const override {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(id));
    }

  private:
    struct Texture {
        uint32_t width = 0;
        uint32_t height = 0;
        std::unique_ptr<uint8_t[]> bytes;
    };

    static void copy_in(Texture& tex, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                        const uint8_t* rgba, uint32_t row_length) {
        for (uint32_t row = 0; row < height; ++row) {
            std::memcpy(&tex.bytes[(size_t(y + row) * tex.width + x) * 4],
                        rgba + size_t(row) * row_length * 4, size_t(width) * 4);
        }
    }

    std::map<TextureId, Texture> textures_;
    TextureId next_id_ = 1;
};

}  // namespace pixveil::bench
