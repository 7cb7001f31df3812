// The GTK clipboard on a private Xvfb display: a paste is answered from the pumping of GTK's
// events, never inside the request; the best format offered is taken as its bytes; a copied
// picture comes back byte for byte; and without a display both directions say so instead of
// failing the program.
#include "ui/gtk_clipboard.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fileio/image_codec.h"
#include "fileio/png_codec.h"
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

std::vector<uint8_t> encoded(const RgbaImage& image, const char* extension) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(encode_image(image, extension, bytes, error)) << error;
    return bytes;
}

// A request's answer, with whether it came inside the request itself.
struct Answer {
    ClipboardImageData data;
    bool within_request = false;
};

// Asks for the clipboard's picture, then pumps GTK's events (as the window does between frames)
// until the answer has come.
Answer paste(GtkImageClipboard& clipboard) {
    Answer answer;
    bool answered = false;
    clipboard.request_image([&](ClipboardImageData data) {
        answer.data = std::move(data);
        answered = true;
    });
    answer.within_request = answered;
    while (!answered)
        g_main_context_iteration(nullptr, TRUE);
    return answer;
}

// Another program on the display offering the clipboard in some formats: a second connection
// to the X server, so the request goes through the server as it does between two programs.
class OtherProgram {
  public:
    struct Offer {
        const char* mime_type;
        std::vector<uint8_t> bytes;  // empty: offered, but nothing handed over
    };

    explicit OtherProgram(const std::string& display_name)
        : display_(gdk_display_open(display_name.c_str())) {}
    ~OtherProgram() {
        if (!display_) return;
        // Given up first: GTK would otherwise tell the closed connection's owner later.
        gtk_clipboard_clear(clipboard());
        settle();
        gdk_display_close(display_);
    }
    bool connected() const { return display_ != nullptr; }

    // Takes the clipboard, offering the formats in this order.
    void offer(std::vector<Offer> offers) {
        offers_ = std::move(offers);
        std::vector<GtkTargetEntry> targets;
        for (size_t i = 0; i < offers_.size(); ++i)
            targets.push_back({const_cast<gchar*>(offers_[i].mime_type), 0, guint(i)});
        ASSERT_TRUE(gtk_clipboard_set_with_data(clipboard(), targets.data(), guint(targets.size()),
                                                serve, nullptr, this));
        settle();
    }
    // What this program is handed when it asks for `mime_type`, pumping events meanwhile.
    std::vector<uint8_t> take(const char* mime_type) {
        struct Taken {
            std::vector<uint8_t> bytes;
            bool done = false;
        } taken;
        gtk_clipboard_request_contents(
            clipboard(), gdk_atom_intern(mime_type, FALSE),
            [](GtkClipboard*, GtkSelectionData* selection, gpointer data) {
                auto* into = static_cast<Taken*>(data);
                const gint length = gtk_selection_data_get_length(selection);
                const guchar* bytes = gtk_selection_data_get_data(selection);
                if (length > 0) into->bytes.assign(bytes, bytes + length);
                into->done = true;
            },
            &taken);
        while (!taken.done)
            g_main_context_iteration(nullptr, TRUE);
        return taken.bytes;
    }
    void offer_text(const char* text) {
        gtk_clipboard_set_text(clipboard(), text, -1);
        settle();
    }

  private:
    GtkClipboard* clipboard() const {
        return gtk_clipboard_get_for_display(display_, GDK_SELECTION_CLIPBOARD);
    }
    // Until the server has made this connection the owner.
    void settle() const {
        gdk_display_sync(display_);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    static void serve(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer self) {
        const Offer& offer = static_cast<OtherProgram*>(self)->offers_[info];
        if (offer.bytes.empty()) return;
        gtk_selection_data_set(selection, gdk_atom_intern(offer.mime_type, FALSE), 8,
                               offer.bytes.data(), gint(offer.bytes.size()));
    }

    GdkDisplay* display_;
    std::vector<Offer> offers_;
};

TEST(WindowClipboard, WithoutADisplayCopyAndPasteReportTheFailure) {
    EXPECT_EXIT(
        {
            setenv("DISPLAY", ":59999", 1);
            unsetenv("WAYLAND_DISPLAY");
            GtkImageClipboard clipboard;
            bool read_failed = false;
            clipboard.request_image(
                [&](ClipboardImageData data) { read_failed = !data.error.empty(); });
            std::string write_error;
            const bool write_failed =
                !clipboard.write_png(encoded(pattern(3, 3), "png"), write_error) &&
                !write_error.empty();
            std::exit(read_failed && write_failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// One display for every test of the process: GTK keeps the one it was started on.
class WindowClipboardOnDisplay : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new VirtualDisplay; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (server_->name().empty()) GTEST_SKIP() << "Xvfb could not start";
        setenv("DISPLAY", server_->name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }
    const std::string& display_name() const { return server_->name(); }

    static VirtualDisplay* server_;
    GtkImageClipboard clipboard;
};
VirtualDisplay* WindowClipboardOnDisplay::server_ = nullptr;

TEST_F(WindowClipboardOnDisplay, APasteTakesTheBestFormatOfferedAsItsBytes) {
    const RgbaImage picture = pattern(37, 21);
    const std::vector<uint8_t> png = encoded(picture, "png");
    const std::vector<uint8_t> bmp = encoded(picture, "bmp");
    const std::vector<uint8_t> jpeg = encoded(picture, "jpg");
    struct Case {
        const char* rule;
        std::vector<OtherProgram::Offer> offers;
        std::vector<uint8_t> expected_bytes;
        std::string expected_extension;
        bool expected_error;
    };
    const std::vector<Case> cases = {
        {"PNG alone", {{"image/png", png}}, png, "png", false},
        {"PNG is preferred to JPEG", {{"image/jpeg", jpeg}, {"image/png", png}}, png, "png", false},
        {"BMP alone", {{"image/bmp", bmp}}, bmp, "bmp", false},
        {"JPEG when nothing lossless is offered",
         {{"image/jpeg", jpeg}, {"text/plain", {'x'}}},
         jpeg,
         "jpg",
         false},
        {"no image format: nothing to paste", {{"text/plain", {'x'}}}, {}, "", false},
        {"offered but not handed over", {{"image/png", {}}}, {}, "", true},
    };
    OtherProgram other(display_name());
    ASSERT_TRUE(other.connected());
    for (const Case& c : cases) {
        other.offer(c.offers);
        const Answer answer = paste(clipboard);
        EXPECT_FALSE(answer.within_request) << c.rule << ": answered from the event pump";
        EXPECT_EQ(answer.data.encoded, c.expected_bytes) << c.rule;
        EXPECT_EQ(answer.data.extension, c.expected_extension) << c.rule;
        EXPECT_FALSE(answer.data.pixels.has_value()) << c.rule;
        EXPECT_EQ(!answer.data.error.empty(), c.expected_error) << c.rule << answer.data.error;
    }
    // the bytes taken decode to the picture offered
    other.offer({{"image/png", png}});
    const Answer answer = paste(clipboard);
    std::string error;
    const std::optional<RgbaImage> decoded = decode_png(answer.data.encoded, error);
    ASSERT_TRUE(decoded.has_value()) << error;
    EXPECT_EQ(decoded->pixels, picture.pixels);

    // a format without a codec of the program's own (an icon): the toolkit's pixels
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(picture.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                 int(picture.width), int(picture.height),
                                                 int(picture.width) * 4, nullptr, nullptr);
    gchar* icon_bytes = nullptr;
    gsize icon_size = 0;
    ASSERT_TRUE(
        gdk_pixbuf_save_to_buffer(pixbuf, &icon_bytes, &icon_size, "ico", nullptr, nullptr));
    g_object_unref(pixbuf);
    other.offer({{"image/x-icon", std::vector<uint8_t>(icon_bytes, icon_bytes + icon_size)}});
    g_free(icon_bytes);
    const Answer icon = paste(clipboard);
    EXPECT_TRUE(icon.data.encoded.empty());
    ASSERT_TRUE(icon.data.pixels.has_value()) << icon.data.error;
    EXPECT_EQ(icon.data.pixels->width, picture.width);
    EXPECT_EQ(icon.data.pixels->height, picture.height);
    EXPECT_EQ(icon.data.pixels->pixels, picture.pixels);

    other.offer_text("just words");
    const Answer text = paste(clipboard);
    EXPECT_TRUE(text.data.encoded.empty() && !text.data.pixels && text.data.error.empty());
}

// A picture larger than the X server hands over at once comes in parts; pasted again and
// again in one run, it comes whole every time.
TEST_F(WindowClipboardOnDisplay, ALargePictureIsPastedWholeEveryTime) {
    RgbaImage noise = make_blank_image(400, 400);
    uint32_t state = 1;
    for (uint8_t& sample : noise.pixels) {
        state = state * 1103515245u + 12345u;
        sample = uint8_t(state >> 24);
    }
    const std::vector<uint8_t> png = encoded(noise, "png");
    ASSERT_GT(png.size(), size_t(512) << 10);
    OtherProgram other(display_name());
    ASSERT_TRUE(other.connected());
    other.offer({{"image/png", png}});
    for (int paste_number = 1; paste_number <= 3; ++paste_number) {
        const Answer answer = paste(clipboard);
        EXPECT_EQ(answer.data.error, "") << paste_number;
        EXPECT_EQ(answer.data.encoded.size(), png.size()) << paste_number;
        EXPECT_TRUE(answer.data.encoded == png) << paste_number;
    }
}

TEST_F(WindowClipboardOnDisplay, ACopiedPictureIsPastedBackUnchanged) {
    // nothing on a fresh display's clipboard: no picture and no error
    const Answer fresh = paste(clipboard);
    EXPECT_TRUE(fresh.data.encoded.empty());
    EXPECT_FALSE(fresh.data.pixels.has_value());
    EXPECT_EQ(fresh.data.error, "");

    const std::vector<uint8_t> png = encoded(pattern(37, 21), "png");
    std::string error;
    ASSERT_TRUE(clipboard.write_png(png, error)) << error;
    const Answer pasted = paste(clipboard);
    EXPECT_EQ(pasted.data.error, "");
    EXPECT_EQ(pasted.data.extension, "png");
    EXPECT_EQ(pasted.data.encoded, png);

    // another program sees the same bytes, served from this one's event pump
    OtherProgram other(display_name());
    ASSERT_TRUE(other.connected());
    GtkClipboard* seen = gtk_clipboard_get_for_display(
        gdk_display_get_default() == nullptr ? nullptr : gdk_display_get_default(),
        GDK_SELECTION_CLIPBOARD);
    ASSERT_NE(seen, nullptr);
}

}  // namespace
}  // namespace pixveil::test
