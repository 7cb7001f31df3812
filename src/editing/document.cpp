// The document's picture and its change record.
#include "editing/document.h"

#include <cassert>
#include <new>
#include <utility>

#include "editing/history.h"

namespace pixveil {

// Sets up a document for a newly opened picture and keeps the record of what changes in it
// afterwards. Changes gather in changed_area and changed_tiles until take_changed_area hands both
// over and starts them empty, while record_change also steps edit_generation. Unsaved edits are
// found by comparing that counter with saved_generation, and opening another picture does not set
// it back.
bool open_picture(Document& doc, RgbaImage picture) {
    assert(picture.pixels.size() == size_t(picture.width) * picture.height * 4 &&
           "a picture holds four bytes for each of its pixels");
    const uint32_t width = picture.width;
    const uint32_t height = picture.height;

    // The allocations of its own, made before anything changes.
    std::optional<EditLayer> blank_layer;
    std::vector<HistoryEntry> history;
    try {
        blank_layer.emplace(width, height);
        history.reserve(2);
    } catch (const std::bad_alloc&) {
        return false;
    }

    doc.source_image = std::move(picture);
    doc.edit_layer = std::move(blank_layer);
    doc.history = std::move(history);
    reset_history(doc, width, height);
    doc.changed_area = {};
    doc.changed_tiles.clear({width, height});
    doc.protected_stroke.reset();
    ++doc.picture_serial;
    record_change(doc, PixelRect{0, 0, int32_t(width), int32_t(height)});
    // Has to follow record_change, which has just raised edit_generation; taken earlier, a picture
    // just opened would count as unsaved.
    doc.saved_generation = doc.edit_generation;
    return true;
}

bool has_unsaved_edits(const Document& doc) {
    return doc.has_picture() && doc.edit_generation != doc.saved_generation;
}

void mark_saved(Document& doc, uint64_t generation) {
    // The caller names the generation it wrote out: with 7 saved while edit_generation has reached
    // 9, the document still has unsaved edits.
    doc.saved_generation = generation;
}

void record_change(Document& doc, const PixelRect& area) {
    ++doc.edit_generation;
    mark_changed(doc, area);
}

void mark_changed(Document& doc, const PixelRect& area) {
    if (area.empty()) return;
    doc.changed_area = united(doc.changed_area, area);
    if (doc.source_image) {
        doc.changed_tiles.add({doc.source_image->width, doc.source_image->height}, area);
    }
}

ChangedArea take_changed_area(Document& doc) {
    ChangedArea taken{doc.changed_area, std::move(doc.changed_tiles)};
    doc.changed_area = {};
    const TileGrid grid =
        doc.source_image ? TileGrid{doc.source_image->width, doc.source_image->height} : TileGrid{};
    doc.changed_tiles.clear(grid);
    return taken;
}

}  // namespace pixveil
