// The native file dialogs, behind an interface: the GTK implementation is gtk_file_dialog.cpp
// beside it; tests use a stand-in that returns scripted paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pixveil {

struct FileFilter {
    std::string name;       // shown to the user, e.g. "PNG 画像"
    std::string extension;  // without the dot, e.g. "png"
};

struct SaveDialogOptions {
    std::vector<FileFilter> filters;
    std::string default_name;
    std::optional<std::filesystem::path> start_directory;
};

class FileDialog {
  public:
    virtual ~FileDialog() = default;
    // Modal. The chosen file, or nothing when cancelled or when the dialog cannot be shown.
    virtual std::optional<std::filesystem::path> pick_file_to_open() = 0;
    virtual std::optional<std::filesystem::path> pick_file_to_save(
        const SaveDialogOptions& options) = 0;
};

}  // namespace pixveil
