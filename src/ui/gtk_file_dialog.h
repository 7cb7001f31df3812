// The native file dialogs through GTK 3's GtkFileChooserNative, which hands the dialog to the
// desktop portal where one is running and shows GTK's own chooser otherwise.
#pragma once

#include <filesystem>
#include <optional>

#include "ui/file_dialog.h"

namespace pixveil {

class GtkFileDialog final : public FileDialog {
  public:
    // Modal: runs the dialog to its end and hides it before returning; it is destroyed once
    // GTK has been quiet for a moment, as the program's loop goes on serving GTK. No title, no
    // parent window; nothing is remembered between calls.
    std::optional<std::filesystem::path> pick_file_to_open() override;
    // The filters as "name" with the pattern "*.extension", the selected one when given, the
    // default name, the start directory when given, and a confirmation before an existing file
    // is replaced.
    std::optional<std::filesystem::path> pick_file_to_save(
        const SaveDialogOptions& options) override;

  private:
    // Starts GTK on first use. False when it cannot start (no display, say): every dialog
    // then behaves as cancelled.
    bool ensure_gtk();

    std::optional<bool> gtk_started_;
};

}  // namespace pixveil
