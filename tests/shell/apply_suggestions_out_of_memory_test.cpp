// "すべて適用" when memory runs out: the one allocation numbered n fails (for n = 0, 1, 2, ...
// until one past the last the action makes), anywhere in the action (the protected mosaic's
// key, a rectangle's tiles and mosaic, the history's entry, the status text). Nothing may
// escape the action: either the set was applied whole in one step of the history, or the
// layer, the history and the suggestions are as they were and the status line says memory ran
// out. The allocation count is this program's own operator new.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "editing/history.h"
#include "editing/regions.h"
#include "editing_fixtures.h"
#include "failing_allocation.h"
#include "shell/app_state.h"
#include "shell/detection_actions.h"
#include "ui/interface_texts.h"

namespace pixveil::test {
namespace {

const std::vector<Suggestion> kSuggestions = {{{20, 20, 140, 160}, SuggestionKind::Face},
                                              {{100, 60, 290, 90}, SuggestionKind::TextLine},
                                              {{180, 130, 260, 190}, SuggestionKind::Phrase}};

// A picture with one stroke in its history, and the three suggestions.
void set_up(AppState& state) {
    state.document = opened_document(random_picture(300, 200, 5));
    mosaic_rectangle(state.document, {200, 10}, {280, 60}, 8);
    push_history(state.document);
    state.tools.mosaic_size = 6;
    state.detection.suggestions = kSuggestions;
}

TEST(ApplySuggestionsOutOfMemory, TheSetIsAppliedWholeOrNotAtAllAndTheStatusLineSaysWhich) {
    const std::string applied =
        std::to_string(kSuggestions.size()) + text::kAppliedSuggestionsSuffix;
    bool reached_the_end = false;
    int refused = 0;
    for (long n = 0; n < 100000 && !reached_the_end; ++n) {
        AppState state;
        set_up(state);
        const RgbaImage before = state.document.edit_layer->to_image();
        const size_t entries_before = state.document.history.size();
        fail_allocation(n);
        apply_all_suggestions(state);  // an escaping bad_alloc fails the test program
        reached_the_end = allocation_failure_pending();  // the n-th allocation never came
        disarm_allocation_failure();

        ASSERT_TRUE(state.status_message) << n;
        const Document& doc = state.document;
        if (*state.status_message == text::kNotEnoughMemoryToApplySuggestions) {
            ++refused;
            ASSERT_EQ(doc.edit_layer->to_image(), before) << "failing at allocation " << n;
            ASSERT_EQ(doc.history_index, doc.history.size() - 1) << n;
            ASSERT_LE(doc.history.size(), entries_before) << n;
            ASSERT_EQ(doc.history.back().to_image(), before) << n;
            ASSERT_EQ(state.detection.suggestions, kSuggestions) << n;
        } else {
            ASSERT_EQ(*state.status_message, applied) << n;
            ASSERT_TRUE(state.detection.suggestions.empty()) << n;
            ASSERT_EQ(doc.history_index, doc.history.size() - 1) << n;
            ASSERT_NE(doc.edit_layer->to_image(), before) << n;
            // One step: undo goes back to the layer as it was.
            undo(state.document);
            ASSERT_EQ(doc.edit_layer->to_image(), before) << n;
        }
    }
    EXPECT_TRUE(reached_the_end);
    EXPECT_GT(refused, 3) << "the action never ran out of memory part-way";
}

}  // namespace
}  // namespace pixveil::test
