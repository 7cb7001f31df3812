// Pictures on the GTK clipboard. A paste asks for the clipboard's formats, then for the bytes
// of the best one the program decodes itself, each answered from the shell's event pumping;
// a copy offers a PNG encoded beforehand, which GTK serves to other programs from the same
// pumping without any work of its own.
#include "ui/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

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

namespace {

// The formats asked for, best first: lossless ones before JPEG. Each is decoded by the
// program's own codec, with its size limits, on a worker thread.
struct ClipboardFormat {
    const char* mime_type;
    const char* extension;
};
constexpr ClipboardFormat kPasteFormats[] = {
    {"image/png", "png"},   {"image/bmp", "bmp"},   {"image/x-bmp", "bmp"},
    {"image/tiff", "tiff"}, {"image/webp", "webp"}, {"image/gif", "gif"},
    {"image/jpeg", "jpg"},  {"image/x-qoi", "qoi"}, {"image/jxl", "jxl"},
    {"image/heic", "heic"}, {"image/avif", "avif"}, {"image/x-portable-anymap", "pnm"},
};

constexpr const char* kCopyMimeType = "image/png";

// One paste request: a requesting window of its own, through the steps of which GTK answers
// one at a time ("selection-received"), ending with exactly one answer. A window per request
// rather than the clipboard's shared one: with the shared one, a second large transfer (one
// that the X server hands over in parts) in the same run came back cut short or empty.
struct PasteRequest {
    enum class Step { Targets, Bytes, Pixbuf };
    ClipboardImageReady ready;
    GtkWidget* window = nullptr;
    Step step = Step::Targets;
    std::string extension;  // of the format asked for
};

void convert(PasteRequest* request, PasteRequest::Step step, GdkAtom target) {
    request->step = step;
    gtk_selection_convert(request->window, GDK_SELECTION_CLIPBOARD, target, GDK_CURRENT_TIME);
}

void answer(PasteRequest* request, ClipboardImageData data) {
    const std::unique_ptr<PasteRequest> owned(request);
    // Destroyed once GTK is done with the signal being handled.
    g_idle_add(
        [](gpointer window) -> gboolean {
            gtk_widget_destroy(static_cast<GtkWidget*>(window));
            return G_SOURCE_REMOVE;
        },
        owned->window);
    owned->ready(std::move(data));
}

ClipboardImageData failure(std::string error) {
    ClipboardImageData data;
    data.error = std::move(error);
    return data;
}

void on_targets(PasteRequest* request, GtkSelectionData* selection) {
    GdkAtom* atoms = nullptr;
    gint count = 0;
    if (!gtk_selection_data_get_targets(selection, &atoms, &count)) count = 0;
    for (const ClipboardFormat& format : kPasteFormats) {
        const GdkAtom wanted = gdk_atom_intern_static_string(format.mime_type);
        for (gint i = 0; i < count; ++i) {
            if (atoms[i] != wanted) continue;
            g_free(atoms);
            request->extension = format.extension;
            convert(request, PasteRequest::Step::Bytes, wanted);
            return;
        }
    }
    // A picture only in a format the program has no codec for: the toolkit decodes it.
    for (gint i = 0; i < count; ++i) {
        if (!gtk_targets_include_image(&atoms[i], 1, FALSE)) continue;
        const GdkAtom target = atoms[i];
        g_free(atoms);
        convert(request, PasteRequest::Step::Pixbuf, target);
        return;
    }
    g_free(atoms);
    answer(request, {});  // no picture on the clipboard: not an error
}

void on_bytes(PasteRequest* request, GtkSelectionData* selection) {
    const gint length = gtk_selection_data_get_length(selection);
    if (length <= 0) {
        // Offered, then not handed over: the other program failed or went away meanwhile.
        answer(request, failure("the program that copied the picture did not hand it over"));
        return;
    }
    ClipboardImageData data;
    try {
        const guchar* bytes = gtk_selection_data_get_data(selection);
        data.encoded.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        answer(request, failure("not enough memory"));
        return;
    }
    data.extension = request->extension;
    answer(request, std::move(data));
}

void on_pixbuf(PasteRequest* request, GtkSelectionData* selection) {
    GdkPixbuf* pixbuf = gtk_selection_data_get_pixbuf(selection);
    if (!pixbuf) {
        answer(request, failure("the program that copied the picture did not hand it over"));
        return;
    }
    PixelRows rows;
    rows.width = gdk_pixbuf_get_width(pixbuf);
    rows.height = gdk_pixbuf_get_height(pixbuf);
    rows.channels = gdk_pixbuf_get_n_channels(pixbuf);
    rows.bits_per_sample = gdk_pixbuf_get_bits_per_sample(pixbuf);
    rows.rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    rows.data = gdk_pixbuf_read_pixels(pixbuf);
    rows.data_size = gdk_pixbuf_get_byte_length(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) rows.channels = 0;
    ClipboardImageData data;
    try {
        data.pixels = rgba_from_pixel_rows(rows, data.error);
    } catch (const std::bad_alloc&) {
        data.error = "not enough memory";
    }
    g_object_unref(pixbuf);
    answer(request, std::move(data));
}

void on_selection_received(GtkWidget*, GtkSelectionData* selection, guint, gpointer user_data) {
    auto* request = static_cast<PasteRequest*>(user_data);
    switch (request->step) {
        case PasteRequest::Step::Targets:
            on_targets(request, selection);
            break;
        case PasteRequest::Step::Bytes:
            on_bytes(request, selection);
            break;
        case PasteRequest::Step::Pixbuf:
            on_pixbuf(request, selection);
            break;
    }
}

void serve_png(GtkClipboard*, GtkSelectionData* selection, guint, gpointer user_data) {
    const auto* png = static_cast<const std::vector<uint8_t>*>(user_data);
    gtk_selection_data_set(selection, gdk_atom_intern_static_string(kCopyMimeType), 8, png->data(),
                           gint(png->size()));
}

void drop_png(GtkClipboard*, gpointer user_data) {
    delete static_cast<std::vector<uint8_t>*>(user_data);
}

}  // namespace

void GtkImageClipboard::request_image(ClipboardImageReady ready) {
    std::string error;
    if (!ensure_gtk(error)) {
        ready(failure(std::move(error)));
        return;
    }
    GtkWidget* window = gtk_invisible_new();
    if (!window) {
        ready(failure("the clipboard is not available"));
        return;
    }
    gtk_widget_realize(window);
    auto* request = new PasteRequest;
    request->ready = std::move(ready);
    request->window = window;
    g_signal_connect(window, "selection-received", G_CALLBACK(on_selection_received), request);
    convert(request, PasteRequest::Step::Targets, gdk_atom_intern_static_string("TARGETS"));
}

bool GtkImageClipboard::write_png(std::vector<uint8_t> png, std::string& error) {
    if (!ensure_gtk(error)) return false;
    if (png.empty() || png.size() > size_t(INT_MAX)) {
        error = "the picture cannot be put on the clipboard";
        return false;
    }
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!clipboard) {
        error = "the clipboard is not available";
        return false;
    }
    static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>(kCopyMimeType), 0, 0}};
    auto* served = new std::vector<uint8_t>(std::move(png));  // dropped by GTK through drop_png
    if (!gtk_clipboard_set_with_data(clipboard, kTargets, 1, serve_png, drop_png, served)) {
        delete served;
        error = "the clipboard is not available";
        return false;
    }
    // A clipboard manager may keep the picture after the program ends.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return true;
}

}  // namespace pixveil
