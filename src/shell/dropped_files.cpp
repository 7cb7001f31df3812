// Opening dropped files; only the first of several is opened.
#include "shell/dropped_files.h"

#include <optional>
#include <utility>
#include <vector>

#include "fileio/open_image.h"
#include "fileio/path_text.h"
#include "shell/app_state.h"
#include "shell/platform.h"

namespace pixveil {

void open_dropped_files(AppState& state, Platform& platform) {
    if (!platform.dropped_file || state.stroke_active) return;
    const std::filesystem::path path = std::move(*platform.dropped_file);
    const std::vector<std::filesystem::path> others = std::move(platform.dropped_files_not_opened);
    platform.dropped_file.reset();
    platform.dropped_files_not_opened.clear();

    open_image_file(state, path);
    if (!others.empty()) {
        // After the open, which clears the line on success or sets its error: both stay.
        const std::string note = files_not_opened_text(others);
        state.status_message = state.status_message ? *state.status_message + " / " + note : note;
    }
    platform.repaint_requested = true;  // a new picture must not wait for input to show
}

std::string files_not_opened_text(std::span<const std::filesystem::path> files) {
    std::string text(kFilesNotOpenedPrefix);
    for (size_t i = 0; i < files.size(); ++i) {
        if (i > 0) text += ", ";
        text += file_name_text(files[i]).value_or(path_text(files[i]));
    }
    return text;
}

}  // namespace pixveil
