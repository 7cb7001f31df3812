// The GTK clipboard on a private Xvfb display: a copied picture comes back pixel for pixel,
// and without a display both directions say so instead of failing the program.
#include "ui/gtk_clipboard.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "x_test_processes.h"

namespace pixveil::test {
namespace {

RgbaImage pattern(uint32_t width, uint32_t height) {
    RgbaImage image = make_blank_image(width, height);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = uint8_t(i * 37 + 11);
    // transparent and half-transparent pixels survive too
    image.pixels[3] = 0;
    image.pixels[7] = 128;
    return image;
}

TEST(WindowClipboard, WithoutADisplayCopyAndPasteReportTheFailure) {
    EXPECT_EXIT(
        {
            setenv("DISPLAY", ":59999", 1);
            unsetenv("WAYLAND_DISPLAY");
            GtkImageClipboard clipboard;
            std::string read_error;
            std::string write_error;
            const bool read_failed = !clipboard.read_image(read_error) && !read_error.empty();
            const bool write_failed =
                !clipboard.write_image(pattern(3, 3), write_error) && !write_error.empty();
            std::exit(read_failed && write_failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WindowClipboard, ACopiedPictureIsPastedBackUnchanged) {
    VirtualDisplay server;
    if (server.name().empty()) GTEST_SKIP() << "Xvfb could not start";
    setenv("DISPLAY", server.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");

    GtkImageClipboard clipboard;
    std::string error;
    // nothing on a fresh display's clipboard: no picture and no error
    EXPECT_FALSE(clipboard.read_image(error).has_value());
    EXPECT_EQ(error, "");

    const RgbaImage picture = pattern(37, 21);
    ASSERT_TRUE(clipboard.write_image(picture, error)) << error;
    std::optional<RgbaImage> pasted = clipboard.read_image(error);
    ASSERT_TRUE(pasted.has_value()) << error;
    EXPECT_EQ(pasted->width, 37u);
    EXPECT_EQ(pasted->height, 21u);
    EXPECT_EQ(pasted->pixels, picture.pixels);
}

}  // namespace
}  // namespace pixveil::test
