// The undo history of a document's edit layer: at most 50 snapshots, oldest first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "editing/document.h"
#include "editing/history_entry.h"
#include "editing/pixel_geometry.h"

namespace pixveil {

inline constexpr size_t kHistoryLimit = 50;

// Records the current edit layer as the newest entry, dropping any undone entries after
// history_index and, beyond 50 entries, the oldest one. The entry shares the layer's tiles; a
// written tile that holds the same bytes as the previous entry's is shared with that one
// instead. When memory for the entry's list of tiles runs out, the oldest entries are given up
// one by one and the snapshot is tried again; the layer's pixels never change. Returns whether
// the layer's entry was recorded: false when memory ran out with only the base entry left (the
// history then ends at that base, which the layer need no longer equal).
bool push_history(Document& doc);

// Step back or forward one entry: the layer takes that entry's tiles, and the tiles whose bytes
// change are marked to be shown again.
void undo(Document& doc);
void redo(Document& doc);

// Starts a new history for a freshly opened width x height picture: one blank entry.
void reset_history(Document& doc, uint32_t width, uint32_t height);

// Notes that `area` of the edit layer was written and has to be shown again. Does not count a
// generation.
void note_layer_written(Document& doc, const PixelRect& area);

}  // namespace pixveil
