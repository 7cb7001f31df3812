// Suggestions: rectangles the detectors proposed for hiding, and how they are applied. All of
// them go into the edit layer as one step of the history, each exactly as the rectangle tool
// would write that rectangle.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "editing/document.h"
#include "editing/pixel_geometry.h"
#include "editing/secure_mosaic.h"

namespace pixveil {

enum class SuggestionKind : uint8_t {
    Face,            // a face; its blocks are large enough that the face is at most 8 blocks across
    TextLine,        // a line of text
    Phrase,          // an occurrence of the phrase the user typed
    PersonalDetail,  // an e-mail address, a phone number, an address, a card number...
};

struct Suggestion {
    PixelRect box;  // in picture pixels
    SuggestionKind kind = SuggestionKind::Face;
    bool operator==(const Suggestion&) const = default;
};

// A face is at most this many blocks across, whatever the block size slider says.
inline constexpr uint32_t kMaxBlocksAcrossFace = 8;

// The block size a suggestion is applied with: the slider's for text, and for a face the
// larger of the slider's and ceil(face width / 8).
uint32_t suggestion_block_size(const Suggestion& suggestion, uint32_t slider_block_size);

// Text can be undone by guessing, so text and phrase suggestions always take the protected
// mosaic; faces take it when the user asked for it.
bool suggestion_needs_protection(SuggestionKind kind, bool protection_chosen);

// Appends the suggestions of `found` that are not in `list` yet, in their order.
void add_suggestions(std::vector<Suggestion>& list, std::span<const Suggestion> found);

// Writes every suggestion with mosaic_rectangle over its box, with its block size and with
// `protected_key` where suggestion_needs_protection says so (no key: the plain mosaic), then
// pushes one history entry, so one undo removes them all. `protected_key` must be given when
// any suggestion needs protection. Faces are written first: where a
// face and a text box overlap, the text's protected blocks are the ones that stay.
// All or nothing: when memory runs out on the way (a tile, a box's mosaic, the history's
// entry), std::bad_alloc is thrown and the layer holds the bytes it had before, with no new
// history entry, so no part of the set is applied and undo goes where it went before.
void apply_suggestions(Document& doc, std::span<const Suggestion> suggestions,
                       uint32_t slider_block_size, bool protection_chosen,
                       const StrokeKey* protected_key);

}  // namespace pixveil
