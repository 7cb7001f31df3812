// The undo history: tiled snapshots of the edit layer that share unchanged tiles.
#include "editing/history.h"

#include <cstring>
#include <new>
#include <utility>

namespace pixveil {

namespace {

// ---- Tiles and the layer

std::shared_ptr<HistoryTile> allocate_plain_tile(uint32_t width, uint32_t height) {
    auto tile = std::make_shared<HistoryTile>();
    tile->width = width;
    tile->height = height;
    tile->pixels.resize(size_t(width) * height * 4);
    return tile;
}

// Whether the layer's pixels under `r` equal `tile`.
bool layer_matches_tile(const RgbaImage& layer, const PixelRect& r, const HistoryTile& tile) {
    const size_t row_bytes = size_t(tile.width) * 4;
    for (uint32_t row = 0; row < tile.height; ++row) {
        if (std::memcmp(&layer.pixels[layer.offset(uint32_t(r.x0), uint32_t(r.y0) + row)],
                        &tile.pixels[row * row_bytes], row_bytes) != 0) {
            return false;
        }
    }
    return true;
}

void copy_layer_to_tile(const RgbaImage& layer, const PixelRect& r, HistoryTile& tile) {
    const size_t row_bytes = size_t(tile.width) * 4;
    copy_rect(&layer.pixels[layer.offset(uint32_t(r.x0), uint32_t(r.y0))], size_t(layer.width) * 4,
              tile.pixels.data(), row_bytes, row_bytes, tile.height);
}

void copy_tile_to_layer(const HistoryTile& tile, const PixelRect& r, RgbaImage& layer) {
    const size_t row_bytes = size_t(tile.width) * 4;
    copy_rect(tile.pixels.data(), row_bytes,
              &layer.pixels[layer.offset(uint32_t(r.x0), uint32_t(r.y0))], size_t(layer.width) * 4,
              row_bytes, tile.height);
}

bool same_size(const RgbaImage& layer, const HistoryEntry& entry) {
    return layer.width == entry.width && layer.height == entry.height &&
           entry.pixels.size() == entry.grid().count();
}

// ---- Snapshots

// A snapshot of `layer`. Tiles outside `written` are taken from `base` as they are; a written
// tile that still equals the base's is shared too, so a stroke that wrote nothing new costs
// no tile at all. Without a base of the same size every tile is copied.
HistoryEntry snapshot_layer(const RgbaImage& layer, const HistoryEntry* base,
                            const TileSet& written, const HistoryTileAllocator& allocate_tile) {
    HistoryEntry entry;
    entry.width = layer.width;
    entry.height = layer.height;
    const TileGrid grid = entry.grid();
    const size_t count = grid.count();
    entry.pixels.reserve(count);
    if (base && !same_size(layer, *base)) base = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const PixelRect r = grid.rect(i);
        if (base &&
            (!written.contains(grid, i) || layer_matches_tile(layer, r, *base->pixels[i]))) {
            entry.pixels.push_back(base->pixels[i]);
            continue;
        }
        std::shared_ptr<HistoryTile> tile =
            allocate_tile(uint32_t(r.width()), uint32_t(r.height()));
        copy_layer_to_tile(layer, r, *tile);
        entry.pixels.push_back(std::move(tile));
    }
    return entry;
}

// Brings the layer, which equals `current` apart from the tiles marked in
// layer_tiles_ahead_of_history, to `target`.
// Only tiles that may differ are compared, and only those that do differ are copied and
// marked to be shown again. Without a matching `current` every tile is compared.
void restore_entry(Document& doc, const HistoryEntry& target, const HistoryEntry* current) {
    const TileGrid grid = target.grid();
    const PixelRect whole{0, 0, int32_t(target.width), int32_t(target.height)};
    if (!doc.edit_layer || doc.edit_layer->width != target.width ||
        doc.edit_layer->height != target.height) {
        doc.edit_layer = target.to_image();
        mark_changed(doc, whole);
        doc.layer_tiles_ahead_of_history.clear(grid);
        return;
    }
    if (current && !same_size(*doc.edit_layer, *current)) current = nullptr;
    RgbaImage& layer = *doc.edit_layer;
    for (size_t i = 0; i < target.pixels.size(); ++i) {
        const bool may_differ = !current || current->pixels[i] != target.pixels[i] ||
                                doc.layer_tiles_ahead_of_history.contains(grid, i);
        if (!may_differ) continue;
        const PixelRect r = grid.rect(i);
        if (layer_matches_tile(layer, r, *target.pixels[i])) continue;
        copy_tile_to_layer(*target.pixels[i], r, layer);
        mark_changed(doc, r);
    }
    doc.layer_tiles_ahead_of_history.clear(grid);
}

}  // namespace

// ---- Operations

void push_history(Document& doc) {
    push_history(doc, allocate_plain_tile);
}

void push_history(Document& doc, const HistoryTileAllocator& allocate_tile) {
    if (!doc.edit_layer) return;
    const RgbaImage& layer = *doc.edit_layer;

    if (doc.history_index + 1 < doc.history.size()) {
        doc.history.resize(size_t(doc.history_index) + 1);
    }
    const TileGrid grid{layer.width, layer.height};

    // The entry the layer was last equal to is the base the snapshot shares tiles with. Should
    // memory run out, the oldest entries go first; the base and the layer stay.
    for (;;) {
        const HistoryEntry* base = doc.history.empty() ? nullptr : &doc.history.back();
        try {
            HistoryEntry entry =
                snapshot_layer(layer, base, doc.layer_tiles_ahead_of_history, allocate_tile);
            doc.history.reserve(doc.history.size() + 1);
            doc.history.push_back(std::move(entry));
            break;
        } catch (const std::bad_alloc&) {
            if (doc.history.size() <= 1) {
                // Nothing left to give up but the base. Keep it and the layer as they are;
                // the written tiles stay marked, so the next push records them.
                doc.history_index = doc.history.empty() ? 0 : doc.history.size() - 1;
                record_change(doc, {});
                return;
            }
            doc.history.erase(doc.history.begin());
        }
    }

    if (doc.history.size() > kHistoryLimit) doc.history.erase(doc.history.begin());
    doc.history_index = doc.history.size() - 1;
    doc.layer_tiles_ahead_of_history.clear(grid);
    record_change(doc, {});
}

void undo(Document& doc) {
    if (doc.history_index == 0) return;
    --doc.history_index;
    if (doc.history_index >= doc.history.size()) return;
    const size_t i = size_t(doc.history_index);
    const HistoryEntry* current = i + 1 < doc.history.size() ? &doc.history[i + 1] : nullptr;
    restore_entry(doc, doc.history[i], current);
    record_change(doc, {});
}

void redo(Document& doc) {
    if (doc.history_index + 1 >= doc.history.size()) return;
    ++doc.history_index;
    const size_t i = size_t(doc.history_index);
    restore_entry(doc, doc.history[i], &doc.history[i - 1]);
    record_change(doc, {});
}

void reset_history(Document& doc, uint32_t width, uint32_t height) {
    doc.history.clear();
    HistoryEntry blank;
    blank.width = width;
    blank.height = height;
    const TileGrid grid = blank.grid();
    blank.pixels.reserve(grid.count());
    // Every blank tile of one size is the same, so the blank entry holds one tile per size
    // (inner, right edge, bottom edge, corner) however large the picture is.
    std::shared_ptr<const HistoryTile> shapes[2][2];
    for (size_t i = 0; i < grid.count(); ++i) {
        const PixelRect r = grid.rect(i);
        const bool narrow = uint32_t(r.width()) != kLayerTileSize;
        const bool short_ = uint32_t(r.height()) != kLayerTileSize;
        std::shared_ptr<const HistoryTile>& shape = shapes[narrow][short_];
        if (!shape) shape = allocate_plain_tile(uint32_t(r.width()), uint32_t(r.height()));
        blank.pixels.push_back(shape);
    }
    doc.history.push_back(std::move(blank));
    doc.history_index = 0;
    doc.layer_tiles_ahead_of_history.clear(grid);
}

void note_layer_written(Document& doc, const PixelRect& area) {
    if (area.empty()) return;
    mark_changed(doc, area);
    if (doc.edit_layer) {
        doc.layer_tiles_ahead_of_history.add(
            TileGrid{doc.edit_layer->width, doc.edit_layer->height}, area);
    }
}

}  // namespace pixveil
