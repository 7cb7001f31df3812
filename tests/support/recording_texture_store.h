// A texture store that keeps every texture's pixels in memory and records each upload, so
// tests can check what the screen would show and how much was sent.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "editing/rgba_image.h"
#include "ui/texture_store.h"

namespace pixveil::test {

class RecordingTextureStore final : public TextureStore {
  public:
    struct Upload {
        TextureId id;
        bool created;
        uint32_t x, y, width, height;
        bool operator==(const Upload&) const = default;
    };

    uint32_t max_size = 16384;
    std::map<TextureId, std::string> names;
    std::map<TextureId, RgbaImage> textures;  // the live ones
    std::vector<Upload> uploads;
    std::vector<TextureId> released;

    uint32_t max_texture_size() const override { return max_size; }

    TextureId create_texture(std::string_view name, uint32_t width, uint32_t height,
                             const uint8_t* rgba, uint32_t row_length) override {
        TextureId id = next_id_++;
        names[id] = std::string(name);
        textures[id] = make_blank_image(width, height);
        copy_in(textures[id], 0, 0, width, height, rgba, row_length);
        uploads.push_back({id, true, 0, 0, width, height});
        return id;
    }

    // Records no upload: nothing is sent. The pixels start as kUnsetByte, so that a row never
    // uploaded shows in a comparison. Fails (returns 0) when `empty_creations_fail` is set.
    static constexpr uint8_t kUnsetByte = 0xA5;
    bool empty_creations_fail = false;
    std::vector<TextureId> created_empty;
    TextureId create_empty_texture(std::string_view name, uint32_t width,
                                   uint32_t height) override {
        if (empty_creations_fail) return 0;
        TextureId id = next_id_++;
        names[id] = std::string(name);
        textures[id] = make_blank_image(width, height);
        std::memset(textures[id].pixels.data(), kUnsetByte, textures[id].pixels.size());
        created_empty.push_back(id);
        return id;
    }

    void update_texture(TextureId id, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                        const uint8_t* rgba, uint32_t row_length) override {
        auto it = textures.find(id);
        if (it == textures.end()) {
            bad_calls++;
            return;
        }
        if (x + width > it->second.width || y + height > it->second.height) {
            bad_calls++;
            return;
        }
        copy_in(it->second, x, y, width, height, rgba, row_length);
        uploads.push_back({id, false, x, y, width, height});
    }

    void release_texture(TextureId id) override {
        if (textures.erase(id) == 0) bad_calls++;
        released.push_back(id);
    }

    void* imgui_texture_id(TextureId id) const override {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(id));
    }

    // Calls on unknown textures or outside a texture; a correct caller makes none.
    int bad_calls = 0;

    // Total pixels sent since the last clear, creations included.
    uint64_t uploaded_pixels() const {
        uint64_t n = 0;
        for (const Upload& u : uploads)
            n += uint64_t(u.width) * u.height;
        return n;
    }

  private:
    static void copy_in(RgbaImage& tex, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                        const uint8_t* rgba, uint32_t row_length) {
        for (uint32_t row = 0; row < height; ++row) {
            std::memcpy(&tex.pixels[tex.offset(x, y + row)], rgba + size_t(row) * row_length * 4,
                        size_t(width) * 4);
        }
    }

    TextureId next_id_ = 1;
};

}  // namespace pixveil::test
