// The undo history: tiled snapshots of the edit layer that share unchanged tiles.
#include "editing/history.h"

#include <cstring>
#include <new>
#include <utility>

#include "editing/display_texture.h"
#include "shell/app_state.h"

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
    for (uint32_t row = 0; row < tile.height; ++row) {
        std::memcpy(&tile.pixels[row * row_bytes],
                    &layer.pixels[layer.offset(uint32_t(r.x0), uint32_t(r.y0) + row)], row_bytes);
    }
}

void copy_tile_to_layer(const HistoryTile& tile, const PixelRect& r, RgbaImage& layer) {
    const size_t row_bytes = size_t(tile.width) * 4;
    for (uint32_t row = 0; row < tile.height; ++row) {
        std::memcpy(&layer.pixels[layer.offset(uint32_t(r.x0), uint32_t(r.y0) + row)],
                    &tile.pixels[row * row_bytes], row_bytes);
    }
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
void restore_entry(AppState& state, const HistoryEntry& target, const HistoryEntry* current) {
    const TileGrid grid = target.grid();
    const PixelRect whole{0, 0, int32_t(target.width), int32_t(target.height)};
    if (!state.edit_layer || state.edit_layer->width != target.width ||
        state.edit_layer->height != target.height) {
        state.edit_layer = target.to_image();
        mark_display_dirty(state, whole);
        state.layer_tiles_ahead_of_history.clear(grid);
        return;
    }
    if (current && !same_size(*state.edit_layer, *current)) current = nullptr;
    RgbaImage& layer = *state.edit_layer;
    for (size_t i = 0; i < target.pixels.size(); ++i) {
        const bool may_differ = !current || current->pixels[i] != target.pixels[i] ||
                                state.layer_tiles_ahead_of_history.contains(grid, i);
        if (!may_differ) continue;
        const PixelRect r = grid.rect(i);
        if (layer_matches_tile(layer, r, *target.pixels[i])) continue;
        copy_tile_to_layer(*target.pixels[i], r, layer);
        mark_display_dirty(state, r);
    }
    state.layer_tiles_ahead_of_history.clear(grid);
}

}  // namespace

// ---- Operations

void push_history(AppState& state) {
    push_history(state, allocate_plain_tile);
}

void push_history(AppState& state, const HistoryTileAllocator& allocate_tile) {
    if (!state.edit_layer) return;
    const RgbaImage& layer = *state.edit_layer;

    if (state.history_index + 1 < state.history.size()) {
        state.history.resize(size_t(state.history_index) + 1);
    }
    const TileGrid grid{layer.width, layer.height};

    // The entry the layer was last equal to is the base the snapshot shares tiles with. Should
    // memory run out, the oldest entries go first; the base and the layer stay.
    for (;;) {
        const HistoryEntry* base = state.history.empty() ? nullptr : &state.history.back();
        try {
            HistoryEntry entry =
                snapshot_layer(layer, base, state.layer_tiles_ahead_of_history, allocate_tile);
            state.history.reserve(state.history.size() + 1);
            state.history.push_back(std::move(entry));
            break;
        } catch (const std::bad_alloc&) {
            if (state.history.size() <= 1) {
                // Nothing left to give up but the base. Keep it and the layer as they are;
                // the written tiles stay marked, so the next push records them.
                state.history_index = state.history.empty() ? 0 : state.history.size() - 1;
                ++state.edit_generation;
                return;
            }
            state.history.erase(state.history.begin());
        }
    }

    if (state.history.size() > kHistoryLimit) state.history.erase(state.history.begin());
    state.history_index = state.history.size() - 1;
    state.layer_tiles_ahead_of_history.clear(grid);
    ++state.edit_generation;
}

void undo(AppState& state) {
    if (state.history_index == 0) return;
    --state.history_index;
    if (state.history_index >= state.history.size()) return;
    const size_t i = size_t(state.history_index);
    const HistoryEntry* current = i + 1 < state.history.size() ? &state.history[i + 1] : nullptr;
    restore_entry(state, state.history[i], current);
    ++state.edit_generation;
}

void redo(AppState& state) {
    if (state.history_index + 1 >= state.history.size()) return;
    ++state.history_index;
    const size_t i = size_t(state.history_index);
    restore_entry(state, state.history[i], &state.history[i - 1]);
    ++state.edit_generation;
}

void reset_history(AppState& state, uint32_t width, uint32_t height) {
    state.history.clear();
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
    state.history.push_back(std::move(blank));
    state.history_index = 0;
    state.layer_tiles_ahead_of_history.clear(grid);
}

void note_layer_written(AppState& state, const PixelRect& area) {
    if (area.empty()) return;
    mark_display_dirty(state, area);
    if (state.edit_layer) {
        state.layer_tiles_ahead_of_history.add(
            TileGrid{state.edit_layer->width, state.edit_layer->height}, area);
    }
}

}  // namespace pixveil
