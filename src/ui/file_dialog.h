// The native file dialogs, behind an interface: the GTK implementation is gtk_file_dialog.cpp
// beside it; tests use a stand-in that returns scripted paths.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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
    // The index into `filters` of the one selected when the dialog opens, so the file list
    // shows the files of the proposed name's kind; nothing leaves the dialog's own choice.
    std::optional<size_t> selected_filter;
};

// The first of `filters` whose extension is the extension of `name`, compared ignoring ASCII
// case ("cat.JPG" matches "jpg"); nothing when the name has no extension or none matches.
std::optional<size_t> filter_for_name(const std::vector<FileFilter>& filters,
                                      std::string_view name);

// The file-name pattern of a filter for `extension` that matches it in any ASCII case
// ("jpg" gives "*.[jJ][pP][gG]"), so a filter shows "cat.JPG" as well as "cat.jpg".
std::string filter_pattern(std::string_view extension);

class FileDialog {
  public:
    virtual ~FileDialog() = default;
    // Modal. The chosen file, or nothing when cancelled or when the dialog cannot be shown.
    virtual std::optional<std::filesystem::path> pick_file_to_open() = 0;
    virtual std::optional<std::filesystem::path> pick_file_to_save(
        const SaveDialogOptions& options) = 0;
};

}  // namespace pixveil
