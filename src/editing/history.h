// The undo history of a document's edit layer: at most 50 snapshots, oldest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "editing/document.h"
#include "editing/history_entry.h"
#include "editing/pixel_geometry.h"

namespace pixveil {

inline constexpr size_t kHistoryLimit = 50;

// Records the current edit layer as the newest entry, dropping any undone entries after
// history_index and, beyond 50 entries, the oldest one. Tiles the layer did not change since
// the entry at history_index are shared with it. When memory for the snapshot runs out, the
// oldest entries are given up one by one and the snapshot is tried again; the edit layer is
// never touched.
void push_history(Document& doc);

// Makes a tile of the given size whose bytes the caller fills in. Throws std::bad_alloc when
// memory runs out; tests pass one that fails on purpose.
using HistoryTileAllocator =
    std::function<std::shared_ptr<HistoryTile>(uint32_t width, uint32_t height)>;
void push_history(Document& doc, const HistoryTileAllocator& allocate_tile);

// Step back or forward one entry; copy into the edit layer only the tiles that differ.
void undo(Document& doc);
void redo(Document& doc);

// Starts a new history for a freshly opened width x height picture: one blank entry.
void reset_history(Document& doc, uint32_t width, uint32_t height);

// Notes that `area` of the edit layer was written: it has to be shown again and is ahead of
// the history until the next push. Does not count a generation.
void note_layer_written(Document& doc, const PixelRect& area);

}  // namespace pixveil
