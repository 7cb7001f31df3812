// Keeping the display texture in step with the layers: a whole build when there is no usable
// texture, otherwise an upload of just the area the layers changed since the last one.
#include "ui/display_texture.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "editing/layers.h"
#include "editing/tile_grid.h"

namespace pixveil {

namespace {

constexpr const char* kDisplayTextureName = "display_img";

// The tiles that cover a width x height picture with textures of at most `limit` pixels on a
// side, row by row. One tile when the picture fits.
std::vector<TextureTile> plan_tiles(uint32_t width, uint32_t height, uint32_t limit) {
    std::vector<TextureTile> tiles;
    for (uint32_t y = 0; y < height; y += std::min(limit, height - y)) {
        const uint32_t h = std::min(limit, height - y);
        for (uint32_t x = 0; x < width; x += std::min(limit, width - x)) {
            tiles.push_back({0, x, y, std::min(limit, width - x), h});
        }
    }
    return tiles;
}

// Composes the whole picture and makes a new handle of it. On failure (a texture that could
// not be made, or no memory for the composed copy) releases what was made and returns none.
std::optional<TextureHandle> build_display_texture(const Document& doc, TextureStore& textures) {
    const RgbaImage& source = *doc.source_image;
    const uint32_t limit = textures.max_texture_size();
    if (limit == 0) return std::nullopt;
    const RgbaImage* layer = doc.edit_layer ? &*doc.edit_layer : nullptr;
    try {
        std::vector<TextureTile> tiles = plan_tiles(source.width, source.height, limit);
        const RgbaImage composed = compose_layers(source, layer);
        for (size_t i = 0; i < tiles.size(); ++i) {
            TextureTile& tile = tiles[i];
            tile.id = textures.create_texture(kDisplayTextureName, tile.width, tile.height,
                                              &composed.pixels[composed.offset(tile.x, tile.y)],
                                              composed.width);
            if (tile.id == 0) {
                for (size_t j = 0; j < i; ++j)
                    textures.release_texture(tiles[j].id);
                return std::nullopt;
            }
        }
        return TextureHandle(&textures, source.width, source.height, std::move(tiles));
    } catch (const std::bad_alloc&) {
        // The picture stays open; the next frame tries again.
        return std::nullopt;
    }
}

bool usable(const std::optional<TextureHandle>& handle, const TextureStore& textures,
            const RgbaImage& source) {
    return handle && handle->store() == &textures && handle->width() == source.width &&
           handle->height() == source.height;
}

// The rectangles to upload: the dirty area cut down to its dirty tiles. Each row of tiles
// gives its runs of dirty tiles; a run continuing one of the row above with the same columns
// extends it. Without a tile set for this picture, the whole area.
std::vector<PixelRect> dirty_parts(const Document& doc, const TileGrid& grid) {
    const PixelRect area =
        intersected(doc.changed_area, PixelRect{0, 0, int32_t(grid.width), int32_t(grid.height)});
    if (area.empty()) return {};
    const TileSet& tiles = doc.changed_tiles;
    if (!tiles.covers(grid)) return {area};
    const TileGrid::Span span = grid.overlapping(area);
    std::vector<PixelRect> parts;
    for (uint32_t ty = span.ty0; ty < span.ty1; ++ty) {
        for (uint32_t tx = span.tx0; tx < span.tx1;) {
            if (!tiles.contains(grid, size_t(ty) * grid.across() + tx)) {
                ++tx;
                continue;
            }
            uint32_t end = tx + 1;
            while (end < span.tx1 && tiles.contains(grid, size_t(ty) * grid.across() + end))
                ++end;
            const PixelRect run =
                intersected(area, united(grid.rect(tx, ty), grid.rect(end - 1, ty)));
            const auto above = std::find_if(parts.begin(), parts.end(), [&](const PixelRect& p) {
                return p.x0 == run.x0 && p.x1 == run.x1 && p.y1 == run.y0;
            });
            if (above != parts.end()) {
                above->y1 = run.y1;
            } else {
                parts.push_back(run);
            }
            tx = end;
        }
    }
    return parts;
}

// Composes `part` of the picture and sends it to every texture tile it overlaps.
void upload_part(const TextureHandle& texture, const Document& doc, TextureStore& textures,
                 const PixelRect& part) {
    const RgbaImage* layer = doc.edit_layer ? &*doc.edit_layer : nullptr;
    const RgbaImage patch = compose_layers_area(*doc.source_image, layer, part);
    for (const TextureTile& tile : texture.tiles()) {
        const PixelRect piece = intersected(
            part, PixelRect{int32_t(tile.x), int32_t(tile.y), int32_t(tile.x + tile.width),
                            int32_t(tile.y + tile.height)});
        if (piece.empty()) continue;
        textures.update_texture(
            tile.id, uint32_t(piece.x0) - tile.x, uint32_t(piece.y0) - tile.y,
            uint32_t(piece.width()), uint32_t(piece.height()),
            &patch.pixels[patch.offset(uint32_t(piece.x0 - part.x0), uint32_t(piece.y0 - part.y0))],
            patch.width);
    }
}

}  // namespace

void refresh_display_texture(DisplayTexture& display, Document& doc, TextureStore& textures) {
    if (!doc.source_image) return;
    const RgbaImage& source = *doc.source_image;
    const bool current = usable(display.display_texture, textures, source) &&
                         display.picture_serial == doc.picture_serial;
    if (current && doc.edit_generation == display.texture_generation) return;

    if (!current) {
        std::optional<TextureHandle> made = build_display_texture(doc, textures);
        if (!made) {
            // No texture this frame; a texture of the wrong size or store shows nothing right.
            display.display_texture.reset();
            return;
        }
        // The new texture exists; only now is the old one dropped.
        display.display_texture = std::move(made);
        display.texture_generation = doc.edit_generation;
        display.picture_serial = doc.picture_serial;
        take_changed_area(doc);
        return;
    }

    const TileGrid grid{source.width, source.height};
    try {
        for (const PixelRect& part : dirty_parts(doc, grid)) {
            upload_part(*display.display_texture, doc, textures, part);
        }
    } catch (const std::bad_alloc&) {
        // Keep what changed and the generations as they are; the next frame tries again
        // (uploading a part twice does no harm).
        return;
    }
    take_changed_area(doc);
    display.texture_generation = doc.edit_generation;
}

}  // namespace pixveil
