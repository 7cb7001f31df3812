// Applying suggested rectangles; see suggestions.h.
#include "editing/suggestions.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "editing/history.h"
#include "editing/regions.h"

namespace pixveil {

uint32_t suggestion_block_size(const Suggestion& suggestion, uint32_t slider_block_size) {
    if (suggestion.kind != SuggestionKind::Face) return slider_block_size;
    const uint32_t width = uint32_t(suggestion.box.width());
    const uint32_t face_blocks = (width + kMaxBlocksAcrossFace - 1) / kMaxBlocksAcrossFace;
    return std::max(slider_block_size, face_blocks);
}

bool suggestion_needs_protection(SuggestionKind kind, bool protection_chosen) {
    return kind != SuggestionKind::Face || protection_chosen;
}

void add_suggestions(std::vector<Suggestion>& list, std::span<const Suggestion> found) {
    for (const Suggestion& s : found) {
        if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
    }
}

void apply_suggestions(Document& doc, std::span<const Suggestion> suggestions,
                       uint32_t slider_block_size, bool protection_chosen,
                       const StrokeKey* protected_key) {
    const auto write = [&](const Suggestion& s) {
        const bool needs_key = suggestion_needs_protection(s.kind, protection_chosen);
        assert((!needs_key || protected_key) &&
               "a protected suggestion must never be written with the plain mosaic");
        const StrokeKey* key = needs_key ? protected_key : nullptr;
        mosaic_rectangle(doc, {s.box.x0, s.box.y0}, {s.box.x1, s.box.y1},
                         suggestion_block_size(s, slider_block_size), key);
    };
    if (!doc.has_picture()) return;
    EditLayer& layer = *doc.edit_layer;
    const PixelRect whole{0, 0, int32_t(layer.width()), int32_t(layer.height())};
    // Each rectangle's write leaves its own box as it was when memory runs out; the tiles kept
    // here (only pointers) also take back the rectangles written before it.
    KeptTiles kept(layer, whole);
    const auto take_back = [&] {
        kept.restore();
        mark_changed(doc, whole);
    };
    try {
        for (const Suggestion& s : suggestions)
            if (s.kind == SuggestionKind::Face) write(s);
        for (const Suggestion& s : suggestions)
            if (s.kind != SuggestionKind::Face) write(s);
    } catch (...) {
        take_back();
        throw;
    }
    // Without an entry of its own the set could not be undone as one step: it is taken back.
    if (!push_history(doc)) {
        take_back();
        throw std::bad_alloc();
    }
}

}  // namespace pixveil
