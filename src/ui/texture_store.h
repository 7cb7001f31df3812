// The texture module's interface: make, update a rectangle of, and free GPU textures, spoken
// in plain ids. The OpenGL store is gl_texture_store.cpp beside it; tests use a stand-in that
// records uploads.
// Nothing here includes a GUI or GL header.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace pixveil {

using TextureId = uint64_t;  // 0 is never a valid texture

class TextureStore {
  public:
    virtual ~TextureStore() = default;

    // The largest width and height one texture may have.
    virtual uint32_t max_texture_size() const = 0;

    // Makes a width x height texture from straight sRGB RGBA bytes, linear filtering both ways,
    // clamped to the edge. `rgba` points at the first pixel; rows are `row_length` pixels apart.
    // Returns 0 when the texture cannot be made.
    virtual TextureId create_texture(std::string_view name, uint32_t width, uint32_t height,
                                     const uint8_t* rgba, uint32_t row_length) = 0;

    // Makes a width x height texture like create_texture whose pixels are undefined until
    // update_texture sets them, so that it can be filled in parts as they come. Returns 0 when
    // the texture cannot be made, or when the store makes textures only from pixels (the
    // default).
    virtual TextureId create_empty_texture(std::string_view name, uint32_t width, uint32_t height) {
        (void)name, (void)width, (void)height;
        return 0;
    }

    // Replaces the rectangle (x, y, width, height) of an existing texture.
    virtual void update_texture(TextureId id, uint32_t x, uint32_t y, uint32_t width,
                                uint32_t height, const uint8_t* rgba, uint32_t row_length) = 0;

    virtual void release_texture(TextureId id) = 0;

    // The value Dear ImGui draws the texture with (ImTextureID).
    virtual void* imgui_texture_id(TextureId id) const = 0;
};

// One texture of a (possibly tiled) display texture, placed at (x, y) in the picture.
struct TextureTile {
    TextureId id = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Move-only owner of the display texture. A picture larger than the store's texture limit is
// held as a grid of tiles; otherwise there is exactly one tile covering the whole picture.
// The texture may hold the picture reduced: then each of its pixels is the mean of a
// reduction x reduction block of the picture, and its size and tiles are in its own pixels.
// Dropping the handle frees every tile through its store.
class TextureHandle {
  public:
    TextureHandle() = default;
    TextureHandle(TextureStore* store, uint32_t width, uint32_t height,
                  std::vector<TextureTile> tiles, uint32_t reduction = 1)
        : store_(store),
          width_(width),
          height_(height),
          reduction_(reduction),
          tiles_(std::move(tiles)) {}
    TextureHandle(const TextureHandle&) = delete;
    TextureHandle& operator=(const TextureHandle&) = delete;
    TextureHandle(TextureHandle&& other) noexcept { *this = std::move(other); }
    TextureHandle& operator=(TextureHandle&& other) noexcept {
        if (this != &other) {
            release();
            store_ = std::exchange(other.store_, nullptr);
            width_ = std::exchange(other.width_, 0);
            height_ = std::exchange(other.height_, 0);
            reduction_ = std::exchange(other.reduction_, 1);
            tiles_ = std::move(other.tiles_);
            other.tiles_.clear();
        }
        return *this;
    }
    ~TextureHandle() { release(); }

    TextureStore* store() const { return store_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t reduction() const { return reduction_; }
    const std::vector<TextureTile>& tiles() const { return tiles_; }

  private:
    void release() {
        if (store_) {
            for (const TextureTile& tile : tiles_)
                store_->release_texture(tile.id);
        }
        tiles_.clear();
        store_ = nullptr;
    }

    TextureStore* store_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t reduction_ = 1;
    std::vector<TextureTile> tiles_;
};

}  // namespace pixveil
