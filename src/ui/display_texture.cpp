// Keeping the display texture in step with the layers: a whole build when there is no usable
// texture, otherwise an upload of just the area the layers changed since the last one.
#include "ui/display_texture.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "editing/layers.h"
#include "editing/picture_reduction.h"
#include "editing/tile_grid.h"

namespace pixveil {

namespace {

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

bool layer_is_blank(const EditLayer& layer) {
    for (size_t i = 0; i < layer.tile_count(); ++i) {
        if (layer.tile(i)) return false;
    }
    return true;
}

// Makes textures of `pixels` (width x height, no row padding) cut into the store's tiles. On
// failure (a texture that could not be made) releases what was made and returns none.
std::optional<TextureHandle> make_tiled_texture(TextureStore& textures, const uint8_t* pixels,
                                                uint32_t width, uint32_t height,
                                                uint32_t reduction) {
    const uint32_t limit = textures.max_texture_size();
    if (limit == 0) return std::nullopt;
    std::vector<TextureTile> tiles = plan_tiles(width, height, limit);
    for (size_t i = 0; i < tiles.size(); ++i) {
        TextureTile& tile = tiles[i];
        tile.id = textures.create_texture(kDisplayTextureName, tile.width, tile.height,
                                          pixels + (size_t(tile.y) * width + tile.x) * 4, width);
        if (tile.id == 0) {
            for (size_t j = 0; j < i; ++j)
                textures.release_texture(tiles[j].id);
            return std::nullopt;
        }
    }
    return TextureHandle(&textures, width, height, std::move(tiles), reduction);
}

// Rows of whole layer tiles, about 8 MiB of a `width` pixels wide picture: the bands in which a
// part is composed, so that no copy of a large part is ever made and one band stays in the
// caches. A multiple of every reduction, as a layer tile is.
int32_t band_rows_for(uint32_t width) {
    constexpr size_t kBandBytes = size_t(8) << 20;
    const size_t stride = size_t(width) * 4;
    return int32_t(std::max<size_t>(1, kBandBytes / stride / kLayerTileSize) * kLayerTileSize);
}

// Makes a new handle of the picture. Unreduced, of the source picture as it is: the layer's
// tiles are laid over it afterwards, so a picture just opened is uploaded straight from its
// decoded pixels without a composed copy. Reduced, of the composed picture, band by band (a
// blank layer is not composed at all). None when a texture could not be made.
std::optional<TextureHandle> build_display_texture(const Document& doc, TextureStore& textures,
                                                   uint32_t reduction) {
    const RgbaImage& source = *doc.source_image;
    if (reduction <= 1)
        return make_tiled_texture(textures, source.pixels.data(), source.width, source.height, 1);
    const uint32_t width = reduced_length(source.width, reduction);
    const uint32_t height = reduced_length(source.height, reduction);
    std::vector<uint8_t> reduced(size_t(width) * height * 4);
    const bool blank = layer_is_blank(*doc.edit_layer);
    const size_t stride = size_t(source.width) * 4;
    const int32_t band_rows = band_rows_for(source.width);
    std::vector<uint8_t> composed;
    for (int32_t y0 = 0; y0 < int32_t(source.height); y0 += band_rows) {
        const PixelRect band{0, y0, int32_t(source.width),
                             std::min(int32_t(source.height), y0 + band_rows)};
        const uint8_t* rows = &source.pixels[source.offset(0, uint32_t(y0))];
        if (!blank) {
            composed.resize(stride * size_t(band.height()));
            compose_area_into(source, *doc.edit_layer, band, composed.data(), stride);
            rows = composed.data();
        }
        reduce_rows(rows, stride, source.width, uint32_t(band.height()), reduction,
                    &reduced[size_t(y0) / reduction * width * 4], size_t(width) * 4);
    }
    return make_tiled_texture(textures, reduced.data(), width, height, reduction);
}

// Whether `texture` is of `source`, or of it reduced by the texture's reduction.
bool holds_picture_of(const TextureHandle& texture, const RgbaImage& source) {
    return texture.width() == reduced_length(source.width, texture.reduction()) &&
           texture.height() == reduced_length(source.height, texture.reduction());
}

bool usable(const std::optional<TextureHandle>& handle, const TextureStore& textures,
            const RgbaImage& source) {
    return handle && handle->store() == &textures && holds_picture_of(*handle, source);
}

// The rectangles to upload: `wanted` cut down to the tiles in `tiles`. Each row of tiles
// gives its runs of marked tiles; a run continuing one of the row above with the same columns
// extends it. Without a tile set for this picture, the whole area.
std::vector<PixelRect> parts_to_upload(const PixelRect& wanted, const TileSet& tiles,
                                       const TileGrid& grid) {
    const PixelRect area =
        intersected(wanted, PixelRect{0, 0, int32_t(grid.width), int32_t(grid.height)});
    if (area.empty()) return {};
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

// Composes `part` of the picture band by band into `scratch` (bands_rows_for) and sends each
// band to every texture tile it overlaps. A reduced texture gets the part widened to whole
// blocks, each band reduced first.
void upload_part(const TextureHandle& texture, const Document& doc, TextureStore& textures,
                 PixelRect part, std::vector<uint8_t>& scratch, std::vector<uint8_t>& reduced) {
    const RgbaImage& source = *doc.source_image;
    const int32_t factor = int32_t(texture.reduction());
    if (factor > 1) {
        part.x0 = part.x0 / factor * factor;
        part.y0 = part.y0 / factor * factor;
        part.x1 = std::min(int32_t(source.width), (part.x1 + factor - 1) / factor * factor);
        part.y1 = std::min(int32_t(source.height), (part.y1 + factor - 1) / factor * factor);
    }
    const size_t stride = size_t(part.width()) * 4;
    const int32_t band_rows = band_rows_for(uint32_t(part.width()));
    for (int32_t y0 = part.y0; y0 < part.y1;) {
        // Bands end on multiples of band_rows, which the blocks divide.
        const int32_t y1 = std::min(part.y1, (y0 / band_rows + 1) * band_rows);
        const PixelRect band{part.x0, y0, part.x1, y1};
        scratch.resize(stride * size_t(band.height()));
        compose_area_into(source, *doc.edit_layer, band, scratch.data(), stride);
        // The band in the texture's pixels, and where they are.
        PixelRect texels = band;
        const uint8_t* pixels = scratch.data();
        size_t texel_stride = stride;
        if (factor > 1) {
            const uint32_t width = reduced_length(uint32_t(band.width()), uint32_t(factor));
            const uint32_t height = reduced_length(uint32_t(band.height()), uint32_t(factor));
            texel_stride = size_t(width) * 4;
            reduced.resize(texel_stride * height);
            reduce_rows(scratch.data(), stride, uint32_t(band.width()), uint32_t(band.height()),
                        uint32_t(factor), reduced.data(), texel_stride);
            texels = {band.x0 / factor, band.y0 / factor, band.x0 / factor + int32_t(width),
                      band.y0 / factor + int32_t(height)};
            pixels = reduced.data();
        }
        for (const TextureTile& tile : texture.tiles()) {
            const PixelRect piece = intersected(
                texels, PixelRect{int32_t(tile.x), int32_t(tile.y), int32_t(tile.x + tile.width),
                                  int32_t(tile.y + tile.height)});
            if (piece.empty()) continue;
            textures.update_texture(tile.id, uint32_t(piece.x0) - tile.x,
                                    uint32_t(piece.y0) - tile.y, uint32_t(piece.width()),
                                    uint32_t(piece.height()),
                                    pixels + size_t(piece.y0 - texels.y0) * texel_stride +
                                        size_t(piece.x0 - texels.x0) * 4,
                                    uint32_t(texel_stride / 4));
        }
        y0 = y1;
    }
}

// The layer's existing tiles, as a set.
TileSet layer_tiles(const EditLayer& layer) {
    const TileGrid grid = layer.grid();
    TileSet set(grid);
    for (size_t i = 0; i < layer.tile_count(); ++i) {
        if (layer.tile(i)) set.add(grid, grid.rect(i));
    }
    return set;
}

}  // namespace

void refresh_display_texture(DisplayTexture& display, Document& doc, TextureStore& textures,
                             uint32_t reduction) {
    if (!doc.source_image || !doc.has_picture()) return;
    const RgbaImage& source = *doc.source_image;
    const TileGrid grid{source.width, source.height};
    reduction = std::clamp(reduction, 1u, kMaxReduction);
    const bool current = usable(display.display_texture, textures, source) &&
                         display.picture_serial == doc.picture_serial &&
                         display.display_texture->reduction() <= reduction;
    if (current && doc.edit_generation == display.texture_generation) return;

    std::vector<uint8_t> scratch, reduced;
    if (!current) {
        std::optional<TextureHandle> made;
        try {
            made = build_display_texture(doc, textures, reduction);
        } catch (const std::bad_alloc&) {
            // No texture this frame; the picture stays open and the next frame tries again.
        }
        if (!made) {
            // No texture this frame; a texture of the wrong size or store shows nothing right.
            display.display_texture.reset();
            return;
        }
        try {
            // A reduced texture was made of the composed picture; the other shows the source
            // so far.
            const PixelRect whole{0, 0, int32_t(source.width), int32_t(source.height)};
            if (made->reduction() == 1) {
                for (const PixelRect& part :
                     parts_to_upload(whole, layer_tiles(*doc.edit_layer), grid))
                    upload_part(*made, doc, textures, part, scratch, reduced);
            }
        } catch (const std::bad_alloc&) {
            // The picture stays open; the next frame tries again.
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

    try {
        for (const PixelRect& part : parts_to_upload(doc.changed_area, doc.changed_tiles, grid)) {
            upload_part(*display.display_texture, doc, textures, part, scratch, reduced);
        }
    } catch (const std::bad_alloc&) {
        // Keep what changed and the generations as they are; the next frame tries again
        // (uploading a part twice does no harm).
        return;
    }
    take_changed_area(doc);
    display.texture_generation = doc.edit_generation;
}

void adopt_display_texture(DisplayTexture& display, Document& doc, TextureHandle texture) {
    const bool fits = doc.source_image && doc.has_picture() && texture.store() != nullptr &&
                      holds_picture_of(texture, *doc.source_image) &&
                      layer_is_blank(*doc.edit_layer);
    if (!fits) {
        display.display_texture.reset();
        return;  // `texture` is released on the way out
    }
    display.display_texture = std::move(texture);
    display.texture_generation = doc.edit_generation;
    display.picture_serial = doc.picture_serial;
    take_changed_area(doc);
}

}  // namespace pixveil
