// A stroke, or an apply of suggestions, whose memory runs out part-way through its write: the
// n-th allocation fails (for n = 0, 1, 2, ... until the write goes through), and each failed
// write must leave the layer with exactly the bytes it had before, while the write that goes
// through gives exactly what it gives with memory to spare. The allocation count is this
// program's own operator new.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <vector>

#include "editing/brush_path.h"
#include "editing/history.h"
#include "editing/regions.h"
#include "editing/suggestions.h"
#include "editing_fixtures.h"
#include "failing_allocation.h"

namespace pixveil {
namespace {

using test::opened_document;
using test::random_picture;

// A document whose layer holds tiles shared with the history (a pushed rectangle) and tiles of
// its own (a dab not yet pushed), so that a write makes new tiles, copies shared ones and writes
// its own in place.
Document started_document() {
    Document doc = opened_document(random_picture(300, 200, 41));
    mosaic_rectangle(doc, {10, 10}, {150, 120}, 8);
    push_history(doc);
    apply_brush_dab(doc, {200, 150}, 20, 8);
    return doc;
}

struct StrokeWrite {
    const char* name;
    std::function<void(Document&)> write;
};

TEST(StrokeOutOfMemory, AFailedWriteLeavesTheLayerAsItWas) {
    const std::vector<StrokeWrite> writes = {
        {"rectangle across shared, own and missing tiles",
         [](Document& d) {
             mosaic_rectangle(d, {0, 0}, {300, 200}, 6);
         }},
        {"dab across four tiles",
         [](Document& d) {
             apply_brush_dab(d, {128, 128}, 40, 5);
         }},
        {"swipe from a dab to a far point",
         [](Document& d) {
             apply_brush_segment(d, {200, 150}, {20, 30}, 15, 7);
         }},
        {"outline", [](Document& d) {
             const std::vector<PixelPos> points{{5, 190}, {150, 5}, {295, 190}};
             mosaic_outline(d, points, 9);
         }}};
    for (const StrokeWrite& w : writes) {
        Document spare = started_document();
        w.write(spare);
        const RgbaImage expected = spare.edit_layer->to_image();

        bool went_through = false;
        int failures = 0;
        for (long n = 0; n < 100000 && !went_through; ++n) {
            Document doc = started_document();
            const RgbaImage before = doc.edit_layer->to_image();
            bool failed = false;
            test::fail_allocation(n);
            try {
                w.write(doc);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            test::disarm_allocation_failure();
            if (failed) {
                ++failures;
                ASSERT_EQ(doc.edit_layer->to_image(), before)
                    << w.name << ": failing from allocation " << n;
            } else {
                went_through = true;
                EXPECT_EQ(doc.edit_layer->to_image(), expected) << w.name;
            }
        }
        EXPECT_TRUE(went_through) << w.name;
        EXPECT_GT(failures, 1) << w.name << ": the write never failed part-way";
    }
}

// Applying a set of suggestions is all or nothing: a failure at any one allocation (a rectangle's
// tile or mosaic, or the history's entry after every rectangle was written) leaves the layer
// with its bytes and the history with its newest entries and no new one; the apply that goes
// through gives the bytes of the apply with memory to spare, in one new entry.
TEST(StrokeOutOfMemory, AFailedApplyOfSuggestionsLeavesTheLayerAndTheHistoryAsTheyWere) {
    StrokeKey key;
    key.words = {0x1234, 0x5678};
    const std::vector<Suggestion> suggestions = {{{20, 20, 140, 160}, SuggestionKind::Face},
                                                 {{100, 60, 290, 90}, SuggestionKind::TextLine},
                                                 {{180, 130, 260, 190}, SuggestionKind::Phrase}};
    Document spare = started_document();
    apply_suggestions(spare, suggestions, 6, false, &key);
    const RgbaImage expected = spare.edit_layer->to_image();

    bool went_through = false;
    int failures = 0;
    for (long n = 0; n < 100000 && !went_through; ++n) {
        Document doc = started_document();
        const RgbaImage before = doc.edit_layer->to_image();
        const std::vector<HistoryEntry> history_before = doc.history;
        bool failed = false;
        test::fail_allocation(n);
        try {
            apply_suggestions(doc, suggestions, 6, false, &key);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        test::disarm_allocation_failure();
        if (failed) {
            ++failures;
            ASSERT_EQ(doc.edit_layer->to_image(), before) << "failing from allocation " << n;
            // Only the history's own way out of memory may have given up its oldest entries.
            ASSERT_GE(doc.history.size(), 1u);
            ASSERT_LE(doc.history.size(), history_before.size());
            ASSERT_EQ(doc.history_index, doc.history.size() - 1);
            const size_t dropped = history_before.size() - doc.history.size();
            for (size_t i = 0; i < doc.history.size(); ++i)
                ASSERT_EQ(doc.history[i].pixels, history_before[i + dropped].pixels) << n;
        } else {
            went_through = true;
            EXPECT_EQ(doc.edit_layer->to_image(), expected);
            // The history may have made room by giving up its oldest entry.
            EXPECT_GE(doc.history.size(), history_before.size());
            EXPECT_LE(doc.history.size(), history_before.size() + 1);
            EXPECT_EQ(doc.history_index, doc.history.size() - 1);
            undo(doc);
            EXPECT_EQ(doc.edit_layer->to_image(), history_before.back().to_image());
        }
    }
    EXPECT_TRUE(went_through);
    EXPECT_GT(failures, 3) << "the apply never failed part-way";
}

}  // namespace
}  // namespace pixveil
