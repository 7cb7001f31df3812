// Opening dropped files; only the first of several is opened.
#include "shell/dropped_files.h"

#include <optional>
#include <utility>
#include <vector>

#include "fileio/escaped_text.h"
#include "fileio/path_text.h"
#include "shell/app_state.h"
#include "shell/file_actions.h"
#include "shell/platform.h"
#include "shell/unsaved_changes_prompt.h"
#include "ui/interface_texts.h"

namespace pixveil {

void open_dropped_files(AppState& state, Platform& platform) {
    // While input has to wait, both fields keep their contents, so a later call can still open the
    // file.
    if (!platform.dropped_file || picture_input_waits(state)) return;
    GuardedAction open{GuardedActionKind::OpenFile, std::move(*platform.dropped_file),
                       std::move(platform.dropped_files_not_opened)};
    // Moving from an optional's value leaves the optional engaged; without the reset the next call
    // would take it for another drop.
    platform.dropped_file.reset();
    platform.dropped_files_not_opened.clear();
    request_guarded_action(state, platform, std::move(open));
}

std::string files_not_opened_text(std::span<const std::filesystem::path> files) {
    std::string text(text::kFilesNotOpenedPrefix);
    for (size_t i = 0; i < files.size(); ++i) {
        // The separator goes before each name but the first: a.png and b.png give the prefix and
        // "a.png, b.png", while an empty span gives the prefix alone.
        if (i > 0) text += ", ";
        text += escaped_text(file_name_text(files[i]).value_or(path_text(files[i])));
    }
    return text;
}

}  // namespace pixveil
