// The undo history: snapshots of the tiled edit layer that share its tiles.
#include "editing/history.h"

#include <cstring>
#include <new>
#include <utility>

namespace pixveil {

namespace {

// The entry the layer holds now: its tiles, shared. A tile the layer wrote that still holds
// the bytes of `base`'s tile at its place is replaced, in the layer too, by the base's, so a
// stroke that wrote nothing new costs no tile at all; one written back to all zero bytes is
// dropped.
HistoryEntry snapshot_layer(EditLayer& layer, const HistoryEntry* base) {
    HistoryEntry entry;
    entry.width = layer.width();
    entry.height = layer.height();
    entry.pixels = layer.snapshot();
    if (base && (base->width != entry.width || base->height != entry.height ||
                 base->pixels.size() != entry.pixels.size())) {
        base = nullptr;
    }
    for (size_t i = 0; i < entry.pixels.size(); ++i) {
        const LayerTile* now = entry.pixels[i].get();
        if (!now) continue;
        if (base && now == base->pixels[i].get()) continue;
        std::shared_ptr<const LayerTile> same;
        if (base && tiles_equal(now, base->pixels[i].get())) {
            same = base->pixels[i];
        } else if (!tile_is_transparent(now)) {
            continue;
        }
        entry.pixels[i] = same;
        layer.set_tile(i, same);
    }
    return entry;
}

// Makes the layer hold `target`'s tiles. Only the tiles whose bytes change are shown again.
void restore_entry(Document& doc, const HistoryEntry& target) {
    const TileGrid grid = target.grid();
    if (!doc.edit_layer || doc.edit_layer->width() != target.width ||
        doc.edit_layer->height() != target.height) {
        doc.edit_layer = EditLayer(target.width, target.height);
        mark_changed(doc, PixelRect{0, 0, int32_t(target.width), int32_t(target.height)});
    }
    EditLayer& layer = *doc.edit_layer;
    for (size_t i = 0; i < target.pixels.size(); ++i) {
        const LayerTile* now = layer.tile(i);
        const LayerTile* then = target.pixels[i].get();
        if (now == then) continue;
        if (!tiles_equal(now, then)) mark_changed(doc, grid.rect(i));
        layer.set_tile(i, target.pixels[i]);
    }
}

}  // namespace

// ---- Operations

bool push_history(Document& doc) {
    if (!doc.edit_layer) return false;
    if (doc.history_index + 1 < doc.history.size()) {
        doc.history.resize(size_t(doc.history_index) + 1);
    }
    // The entry the layer was last equal to is the base the snapshot shares tiles with. The
    // snapshot allocates only its list of tiles; should even that fail, the oldest entries go
    // first, and the base and the layer stay.
    for (;;) {
        const HistoryEntry* base = doc.history.empty() ? nullptr : &doc.history.back();
        try {
            HistoryEntry entry = snapshot_layer(*doc.edit_layer, base);
            doc.history.reserve(doc.history.size() + 1);
            doc.history.push_back(std::move(entry));
            break;
        } catch (const std::bad_alloc&) {
            if (doc.history.size() <= 1) {
                // Nothing left to give up but the base: keep it and the layer as they are.
                doc.history_index = doc.history.empty() ? 0 : doc.history.size() - 1;
                record_change(doc, {});
                return false;
            }
            doc.history.erase(doc.history.begin());
        }
    }
    if (doc.history.size() > kHistoryLimit) doc.history.erase(doc.history.begin());
    doc.history_index = doc.history.size() - 1;
    record_change(doc, {});
    return true;
}

void undo(Document& doc) {
    if (doc.history_index == 0) return;
    --doc.history_index;
    if (doc.history_index >= doc.history.size()) return;
    restore_entry(doc, doc.history[size_t(doc.history_index)]);
    record_change(doc, {});
}

void redo(Document& doc) {
    if (doc.history_index + 1 >= doc.history.size()) return;
    ++doc.history_index;
    restore_entry(doc, doc.history[size_t(doc.history_index)]);
    record_change(doc, {});
}

void reset_history(Document& doc, uint32_t width, uint32_t height) {
    doc.history.clear();
    // The blank layer: every tile missing.
    HistoryEntry blank;
    blank.width = width;
    blank.height = height;
    blank.pixels.resize(blank.grid().count());
    doc.history.push_back(std::move(blank));
    doc.history_index = 0;
}

void note_layer_written(Document& doc, const PixelRect& area) {
    mark_changed(doc, area);
}

}  // namespace pixveil
