// GTK 3 native file dialogs; see gtk_file_dialog.h.
#include "ui/gtk_file_dialog.h"

#include <gtk/gtk.h>

#include <string>

namespace pixveil {

namespace {

// When GTK last handled an event of its own (g_get_monotonic_time); see dispose_when_quiet.
gint64 last_gdk_event = 0;

// Every GDK event passes through here before GTK handles it. GTK's chooser moves the keyboard
// focus to a widget it has only just made (Ctrl+L puts the focus into a new location entry)
// and realizes that widget in its next layout pass; a key event already queued behind the
// keystroke (the release of Ctrl+L, typically) would reach the focus while it is still
// unrealized, which GTK refuses with a critical warning on stderr and drops the event for that
// widget. Realizing the focus first lets the event arrive where it is meant to go; the layout
// pass then sizes the widget as usual.
void dispatch_gdk_event(GdkEvent* event, gpointer) {
    if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) {
        GtkWidget* target = gtk_get_event_widget(event);
        GtkWidget* toplevel = target ? gtk_widget_get_toplevel(target) : nullptr;
        if (toplevel && GTK_IS_WINDOW(toplevel) && gtk_widget_get_realized(toplevel)) {
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
            if (focus && !gtk_widget_get_realized(focus) && gtk_widget_get_visible(focus)) {
                gtk_widget_realize(focus);
            }
        }
    }
    last_gdk_event = g_get_monotonic_time();
    gtk_main_do_event(event);
}

// A chooser that was closed but is not destroyed yet, and when to destroy it at the latest.
struct ClosedChooser {
    GtkFileChooserNative* chooser;
    gint64 give_up;
};

constexpr gint64 kQuietMicroseconds = 50'000;
constexpr gint64 kGiveUpMicroseconds = 500'000;
constexpr guint kQuietCheckMilliseconds = 10;

// A GLib timeout, run as the program's loop serves GTK's sources: destroys the closed chooser
// once GTK has been quiet for 50 ms (no event, nothing else ready), or after half a second.
gboolean dispose_when_quiet(gpointer data) {
    auto* closed = static_cast<ClosedChooser*>(data);
    const gint64 now = g_get_monotonic_time();
    const bool quiet = now - last_gdk_event >= kQuietMicroseconds && !gtk_events_pending();
    if (!quiet && now < closed->give_up) return G_SOURCE_CONTINUE;
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(closed->chooser));
    g_object_unref(closed->chooser);
    delete closed;
    return G_SOURCE_REMOVE;
}

// Runs `chooser` modally and returns the chosen local path, or nothing when it was cancelled.
std::optional<std::filesystem::path> run_chooser(GtkFileChooserNative* chooser) {
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        // A path in the file system's own encoding, as the file is opened with it.
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            chosen = std::filesystem::path(std::string(name));
            g_free(name);
        }
    }
    // Hidden at once, so that it is gone from the screen, but destroyed only once GTK has been
    // quiet for a moment: the chooser can still have work under way for its widgets when it
    // closes (the location entry's completion of a folder being listed), which run on destroyed
    // widgets prints criticals. The wait happens in the frames that follow, which serve GTK
    // anyway, so the open or save the user chose starts without it.
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser));
    gdk_display_flush(gdk_display_get_default());
    last_gdk_event = g_get_monotonic_time();
    auto* closed = new ClosedChooser{chooser, g_get_monotonic_time() + kGiveUpMicroseconds};
    g_timeout_add(kQuietCheckMilliseconds, dispose_when_quiet, closed);
    return chosen;
}

}  // namespace

bool GtkFileDialog::ensure_gtk() {
    if (!gtk_started_) {
        gtk_started_ = gtk_init_check(nullptr, nullptr) != FALSE;
        if (*gtk_started_) gdk_event_handler_set(dispatch_gdk_event, nullptr, nullptr);
    }
    return *gtk_started_;
}

std::optional<std::filesystem::path> GtkFileDialog::pick_file_to_open() {
    if (!ensure_gtk()) return std::nullopt;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    return run_chooser(chooser);
}

std::optional<std::filesystem::path> GtkFileDialog::pick_file_to_save(
    const SaveDialogOptions& options) {
    if (!ensure_gtk()) return std::nullopt;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* file_chooser = GTK_FILE_CHOOSER(chooser);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_local_only(file_chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
    for (size_t i = 0; i < options.filters.size(); ++i) {
        const FileFilter& filter = options.filters[i];
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        gtk_file_filter_add_pattern(gtk_filter, filter_pattern(filter.extension).c_str());
        gtk_file_chooser_add_filter(file_chooser, gtk_filter);  // takes the floating reference
        if (options.selected_filter == i) gtk_file_chooser_set_filter(file_chooser, gtk_filter);
    }
    if (options.start_directory) {
        gtk_file_chooser_set_current_folder(file_chooser, options.start_directory->c_str());
    }
    gtk_file_chooser_set_current_name(file_chooser, options.default_name.c_str());
    return run_chooser(chooser);
}

}  // namespace pixveil
