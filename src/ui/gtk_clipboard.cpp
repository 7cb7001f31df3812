// Pictures on the GTK clipboard: read through gtk_clipboard_wait_for_image, written as a
// GdkPixbuf that GTK serves to other programs from the shell's event pumping.
#include "ui/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <cstring>

#include "editing/rgba_image.h"
#include "fileio/image_codec.h"

namespace pixveil {

std::optional<RgbaImage> rgba_from_pixel_rows(const PixelRows& rows, std::string& error) {
    if (!rows.data || rows.width <= 0 || rows.height <= 0) {
        error = "the clipboard picture is empty";
        return std::nullopt;
    }
    if (rows.bits_per_sample != 8 || (rows.channels != 3 && rows.channels != 4)) {
        error = "the clipboard picture has an unsupported pixel format";
        return std::nullopt;
    }
    const uint64_t width = uint64_t(rows.width);
    const uint64_t height = uint64_t(rows.height);
    if (width * height * 4 > kMaxDecodedBytes) {
        error = "the clipboard picture is too large (" + std::to_string(width) + " x " +
                std::to_string(height) + " pixels)";
        return std::nullopt;
    }
    const uint64_t row_bytes = width * uint64_t(rows.channels);
    if (rows.rowstride < 0 || uint64_t(rows.rowstride) < row_bytes ||
        uint64_t(rows.rowstride) * (height - 1) + row_bytes > rows.data_size) {
        error = "the clipboard picture's rows do not fit its data";
        return std::nullopt;
    }
    RgbaImage image = make_blank_image(uint32_t(width), uint32_t(height));
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* in = rows.data + y * uint64_t(rows.rowstride);
        uint8_t* out = &image.pixels[image.offset(0, uint32_t(y))];
        if (rows.channels == 4) {
            std::memcpy(out, in, size_t(width) * 4);
            continue;
        }
        for (uint64_t x = 0; x < width; ++x) {
            out[x * 4 + 0] = in[x * 3 + 0];
            out[x * 4 + 1] = in[x * 3 + 1];
            out[x * 4 + 2] = in[x * 3 + 2];
            out[x * 4 + 3] = 255;
        }
    }
    return image;
}

bool GtkImageClipboard::ensure_gtk(std::string& error) {
    if (!gtk_started_) gtk_started_ = gtk_init_check(nullptr, nullptr) != FALSE;
    if (!*gtk_started_) error = "the clipboard is not available (GTK could not start)";
    return *gtk_started_;
}

std::optional<RgbaImage> GtkImageClipboard::read_image(std::string& error) {
    if (!ensure_gtk(error)) return std::nullopt;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GdkPixbuf* pixbuf = clipboard ? gtk_clipboard_wait_for_image(clipboard) : nullptr;
    if (!pixbuf) return std::nullopt;  // no picture on the clipboard: not an error
    PixelRows rows;
    rows.width = gdk_pixbuf_get_width(pixbuf);
    rows.height = gdk_pixbuf_get_height(pixbuf);
    rows.channels = gdk_pixbuf_get_n_channels(pixbuf);
    rows.bits_per_sample = gdk_pixbuf_get_bits_per_sample(pixbuf);
    rows.rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    rows.data = gdk_pixbuf_read_pixels(pixbuf);
    rows.data_size = gdk_pixbuf_get_byte_length(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) rows.channels = 0;
    std::optional<RgbaImage> image = rgba_from_pixel_rows(rows, error);
    g_object_unref(pixbuf);
    return image;
}

bool GtkImageClipboard::write_image(const RgbaImage& image, std::string& error) {
    if (!ensure_gtk(error)) return false;
    if (image.width == 0 || image.height == 0 || image.width > uint32_t(INT32_MAX / 4) ||
        image.height > uint32_t(INT32_MAX) ||
        image.pixels.size() != size_t(image.width) * image.height * 4) {
        error = "the picture cannot be put on the clipboard";
        return false;
    }
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, int(image.width), int(image.height));
    if (!pixbuf) {
        error = "not enough memory for the clipboard copy";
        return false;
    }
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    copy_rect(image.pixels.data(), size_t(image.width) * 4, pixels, size_t(rowstride),
              size_t(image.width) * 4, image.height);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (clipboard) gtk_clipboard_set_image(clipboard, pixbuf);  // GTK keeps its own reference
    g_object_unref(pixbuf);
    if (!clipboard) {
        error = "the clipboard is not available";
        return false;
    }
    return true;
}

}  // namespace pixveil
