// The document: what one open picture is. The source picture as decoded, the edit layer laid
// over it, the undo history, and the record of what changed. Every operation of the editing
// core takes a Document and keeps its change record itself; nothing around it has to.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "editing/edit_layer.h"
#include "editing/history_entry.h"
#include "editing/pixel_geometry.h"
#include "editing/rgba_image.h"
#include "editing/secure_mosaic.h"
#include "editing/tile_grid.h"

namespace pixveil {

// The protected stroke being written: its key and block size, and the range of colours of all
// it covered so far. Its pixels carry its tag in their marks; when a later part of the stroke
// widens the range, the earlier parts take colours from the wider palette too, so that in the
// end every block of the stroke is drawn from the range of the whole stroke and not from the
// part where it happened to be written (which would tell where the ink is).
struct ProtectedStroke {
    StrokeKey key;
    uint32_t block_size = 0;
    uint8_t tag = 0;  // 1..63
    PaletteExtremes extremes;
    BlockPalette palette;
    PixelRect bounds;  // every pixel the stroke wrote lies inside
    TileSet tiles;     // and in one of these tiles
};

struct Document {
    // ---- Layers
    std::optional<RgbaImage> source_image;  // the opened picture, decoded; never modified
    std::optional<EditLayer> edit_layer;    // mosaic pixels; alpha != 0 replaces the source

    // ---- History
    std::vector<HistoryEntry> history;  // oldest first, at most 50
    uint64_t history_index = 0;         // the entry the edit layer was last set from or saved to

    // ---- Change record
    uint64_t edit_generation = 0;  // +1 on every operation that changes or may change the layers
    uint64_t picture_serial = 0;   // +1 on every picture opened into the document
    // The edit generation at which the picture was last opened or saved: edits made since
    // would be lost if it were replaced now (has_unsaved_edits).
    uint64_t saved_generation = 0;
    // The part of the layers that changed since the display last caught up with them
    // (take_changed_area): the bounding area, and the 64 x 64 tiles inside it that changed, so
    // an undo of two distant dabs shows as those tiles, not the box around them.
    PixelRect changed_area;
    TileSet changed_tiles;

    // ---- Protection
    std::optional<ProtectedStroke> protected_stroke;
    uint8_t last_protection_tag = 0;

    bool has_picture() const {
        return source_image && edit_layer && edit_layer->width() == source_image->width &&
               edit_layer->height() == source_image->height;
    }
};

// Makes `picture` the document's picture: a transparent edit layer of its size (no tile yet)
// and a fresh history of one blank entry; the whole picture counts as changed. The layer's and
// the history's lists of tiles are allocated before anything changes: when memory for them
// runs out, false is returned and the document is as it was. `picture` must hold
// width x height x 4 bytes.
[[nodiscard]] bool open_picture(Document& doc, RgbaImage picture);

// Whether the layers changed since the picture was opened or last saved. Any change counts,
// even one undone since: asking once too often loses nothing.
bool has_unsaved_edits(const Document& doc);

// Notes that the layers as they were at edit generation `generation` are in a file now.
void mark_saved(Document& doc, uint64_t generation);

// Notes that `area` of the layers changed and has to be shown again. Does not count a
// generation: an operation marks what it wrote, then records itself once.
void mark_changed(Document& doc, const PixelRect& area);

// The one place edit generations are counted: notes `area` as mark_changed does (an empty
// area for an operation that touched no pixel) and counts one more edit generation.
void record_change(Document& doc, const PixelRect& area);

// The changed area and tiles, handed to the one who shows the layers and cleared.
struct ChangedArea {
    PixelRect area;
    TileSet tiles;
};
ChangedArea take_changed_area(Document& doc);

}  // namespace pixveil
