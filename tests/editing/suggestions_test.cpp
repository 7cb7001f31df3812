// Applying suggestions: each exactly the rectangle tool's mosaic of its box, with a face's
// larger blocks and text's protection, all of them one step of the history.
#include "editing/suggestions.h"

#include <gtest/gtest.h>

#include <vector>

#include "editing/history.h"
#include "editing/regions.h"
#include "editing_fixtures.h"

namespace pixveil {
namespace {

using test::opened_document;
using test::random_picture;

// Puts the same suggestions on two equal documents, through apply_suggestions on one and box by
// box with mosaic_rectangle on the reference, and compares the bytes of the two layers. Each row
// of the table gives the suggestions, the slider, the user's choice of protection and the
// rectangles that must come out. Undo and redo then check the history around the write. Two
// shorter tests cover the key's effect on the bytes and the merging of newly found suggestions
// into a list.
constexpr uint32_t kWidth = 300;
constexpr uint32_t kHeight = 200;

StrokeKey fixed_key(uint64_t a) {
    StrokeKey key;
    // The second word is the complement of the first, so the two always differ, and the same
    // number gives the same key on every run.
    key.words = {a, ~a};
    return key;
}

// What one suggestion must become: the rectangle tool's mosaic of its box.
struct Expected {
    PixelRect box;
    // For a face this is the larger of the slider and its width / 8 rounded up; for the text kinds
    // it is the slider.
    uint32_t block_size;
    bool keyed;
};

TEST(Suggestions, EachIsTheRectangleToolsMosaicOfItsBoxInOneHistoryStep) {
    const StrokeKey key = fixed_key(0x5eed);
    struct Case {
        const char* rule;
        std::vector<Suggestion> suggestions;
        uint32_t slider;
        bool protection_chosen;
        std::vector<Expected> expected;  // in the order they are written
    };
    const PixelRect face{20, 30, 120, 150};  // 100 wide: ceil(100 / 8) = 13
    const PixelRect text{150, 20, 290, 44};
    // Where boxes overlap, the order of the expected list decides the bytes. In the overlap row
    // the text line is suggested first, yet the face is expected first with blocks of 13 and the
    // text after it with 6, so the shared area, x 60 to 120 and y 60 to 90, must hold the text's
    // blocks.
    const std::vector<Case> cases = {
        {"a face gets blocks of an eighth of its width when the slider's are smaller",
         {{face, SuggestionKind::Face}},
         4,
         false,
         {{face, 13, false}}},
        {"a face keeps the slider's blocks when they are larger",
         {{face, SuggestionKind::Face}},
         20,
         false,
         {{face, 20, false}}},
        {"a face of 8 blocks' width exactly needs no rounding up",
         {{{0, 0, 96, 40}, SuggestionKind::Face}},
         4,
         false,
         {{{0, 0, 96, 40}, 12, false}}},
        {"a face is protected when the user chose so",
         {{face, SuggestionKind::Face}},
         4,
         true,
         {{face, 13, true}}},
        {"a text line is always protected, with the slider's blocks",
         {{text, SuggestionKind::TextLine}},
         12,
         false,
         {{text, 12, true}}},
        {"a phrase is always protected",
         {{text, SuggestionKind::Phrase}},
         8,
         false,
         {{text, 8, true}}},
        {"a personal detail is always protected",
         {{text, SuggestionKind::PersonalDetail}},
         8,
         false,
         {{text, 8, true}}},
        {"a face and a text line side by side",
         {{text, SuggestionKind::TextLine}, {face, SuggestionKind::Face}},
         12,
         false,
         {{face, 13, false}, {text, 12, true}}},
        {"where a text line and a face overlap, the text's protected blocks stay",
         {{{60, 60, 200, 90}, SuggestionKind::TextLine}, {face, SuggestionKind::Face}},
         6,
         false,
         {{face, 13, false}, {{60, 60, 200, 90}, 6, true}}},
        {"a box reaching the picture's last column and row is written up to the edge",
         {{{250, 150, int32_t(kWidth), int32_t(kHeight)}, SuggestionKind::TextLine}},
         12,
         false,
         {{{250, 150, int32_t(kWidth), int32_t(kHeight)}, 12, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // The same seed gives both documents the same picture, so a difference in the layers can
        // come only from how they were written.
        Document doc = opened_document(random_picture(kWidth, kHeight, 7));
        Document reference = opened_document(random_picture(kWidth, kHeight, 7));
        for (const Expected& e : c.expected) {
            mosaic_rectangle(reference, {e.box.x0, e.box.y0}, {e.box.x1, e.box.y1}, e.block_size,
                             e.keyed ? &key : nullptr);
        }
        apply_suggestions(doc, c.suggestions, c.slider, c.protection_chosen, &key);
        EXPECT_EQ(doc.edit_layer->to_image().pixels, reference.edit_layer->to_image().pixels);
        // One entry from opening and one for the whole set. A step per suggestion would give 3 in
        // the rows with two of them.
        ASSERT_EQ(doc.history.size(), 2u);
        EXPECT_EQ(doc.history_index, 1u);
        undo(doc);
        // A single undo must reach the blank layer, even after two suggestions.
        EXPECT_EQ(doc.edit_layer->to_image().pixels, make_blank_image(kWidth, kHeight).pixels);
        redo(doc);
        EXPECT_EQ(doc.edit_layer->to_image().pixels, reference.edit_layer->to_image().pixels);
    }
}

TEST(Suggestions, ProtectionChangesTheBytesOfTheirBlocks) {
    // the key is really used: text under a key is not the plain mosaic
    const PixelRect text{10, 10, 130, 40};
    Document keyed = opened_document(random_picture(kWidth, kHeight, 3));
    Document plain = opened_document(random_picture(kWidth, kHeight, 3));
    const StrokeKey key = fixed_key(42);
    apply_suggestions(keyed, std::vector<Suggestion>{{text, SuggestionKind::TextLine}}, 12, false,
                      &key);
    // Same box and same block size of 12, but no key, so the key is the only difference. The table
    // above could not show this: its two sides would still agree if the key were ignored on both.
    mosaic_rectangle(plain, {text.x0, text.y0}, {text.x1, text.y1}, 12);
    EXPECT_NE(keyed.edit_layer->to_image().pixels, plain.edit_layer->to_image().pixels);
}

TEST(Suggestions, AddingSkipsBoxesAlreadySuggested) {
    std::vector<Suggestion> list = {{{0, 0, 10, 10}, SuggestionKind::Face}};
    const std::vector<Suggestion> found = {{{0, 0, 10, 10}, SuggestionKind::Face},
                                           {{0, 0, 10, 10}, SuggestionKind::TextLine},
                                           {{5, 5, 20, 20}, SuggestionKind::Face}};
    // A suggestion is a duplicate only when box and kind both match: the first is dropped, the
    // second stays as a text line on the same box, and the third stays although it overlaps. New
    // ones go after the old, in the order found.
    add_suggestions(list, found);
    const std::vector<Suggestion> expected = {{{0, 0, 10, 10}, SuggestionKind::Face},
                                              {{0, 0, 10, 10}, SuggestionKind::TextLine},
                                              {{5, 5, 20, 20}, SuggestionKind::Face}};
    EXPECT_EQ(list, expected);
}

}  // namespace
}  // namespace pixveil
