// The GTK dialogs where no display can be reached: they behave as cancelled, every time.
#include "ui/gtk_file_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pixveil {
namespace {

TEST(GtkFileDialog, WithoutADisplayEveryDialogIsCancelled) {
    // GTK is started lazily by the first dialog, so clearing the display variables before it
    // makes the start fail as it would on a machine without a desktop.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    GtkFileDialog dialogs;
    EXPECT_EQ(dialogs.pick_file_to_open(), std::nullopt);
    const SaveDialogOptions options{{{"PNG 画像", "png"}}, "mosaic.png", "/tmp", 0};
    EXPECT_EQ(dialogs.pick_file_to_save(options), std::nullopt);
    // Asking again neither blocks nor crashes.
    EXPECT_EQ(dialogs.pick_file_to_open(), std::nullopt);
}

}  // namespace
}  // namespace pixveil
