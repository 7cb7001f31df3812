// The window's title follows the file's name and whether its edits are saved.
#include "shell/window_title.h"

#include <gtest/gtest.h>

#include "editing/history.h"
#include "editing/regions.h"
#include "shell/app_state.h"
#include "shell/file_actions.h"

namespace pixveil {
namespace {

TEST(WindowTitle, NamesTheFileAndMarksUnsavedEdits) {
    AppState state;
    EXPECT_EQ(window_title(state), "Pixveil");
    // A name left from a picture that is gone names nothing.
    state.file.file_name = "old.png";
    EXPECT_EQ(window_title(state), "Pixveil");

    ASSERT_TRUE(install_picture(state, make_blank_image(40, 30)));
    state.file.file_name = "写真 100%.png";
    EXPECT_EQ(window_title(state), "写真 100%.png — Pixveil");
    apply_brush_dab(state.document, {10, 10}, 10, 4);
    push_history(state.document);
    EXPECT_EQ(window_title(state), "*写真 100%.png — Pixveil");
    mark_saved(state.document, state.document.edit_generation);
    EXPECT_EQ(window_title(state), "写真 100%.png — Pixveil");

    // A pasted picture has no file; the "*" follows the same rule as the question before
    // edits are lost.
    install_pasted_picture(state, make_blank_image(8, 8));
    EXPECT_EQ(window_title(state), "Pixveil");
    apply_brush_dab(state.document, {4, 4}, 10, 4);
    push_history(state.document);
    EXPECT_EQ(window_title(state), "*Pixveil");
}

}  // namespace
}  // namespace pixveil
