// The window's title; see window_title.h.
#include "shell/window_title.h"

#include <string_view>

#include "shell/app_state.h"
#include "shell/window_shell.h"
#include "ui/interface_texts.h"

namespace pixveil {

std::string window_title(const AppState& state) {
    const bool open = state.document.source_image.has_value();
    const std::string_view mark =
        open && has_unsaved_edits(state.document) ? text::kTitleUnsavedMark : "";
    // The name counts only while a picture is open, and the view borrows the string held in state,
    // so nothing is copied before the appends.
    const std::string_view name =
        open && state.file.file_name ? std::string_view(*state.file.file_name) : "";
    const std::string_view separator = name.empty() ? "" : text::kTitleSeparator;
    std::string title;
    // The 16 extra bytes cover the 7 of "Pixveil", so the appends below need no reallocation; a
    // longer program name could.
    title.reserve(mark.size() + name.size() + separator.size() + 16);
    for (std::string_view part : {mark, name, separator, std::string_view(kApplicationName)})
        title.append(part);
    return title;
}

}  // namespace pixveil
