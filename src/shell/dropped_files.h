// Opening the files dropped onto the window (or named on the command line, which arrive the
// same way): the first is opened as one chosen in the open dialog, the others are named in the
// status line as not opened.
#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace pixveil {

struct AppState;
struct Platform;

// Opens platform.dropped_file, if there is one and nothing makes it wait (a stroke, work under
// way, a question: picture_input_waits), asking first when edits would be lost; then names
// platform.dropped_files_not_opened after whatever the open left in the status line. Both
// fields are emptied once handled.
void open_dropped_files(AppState& state, Platform& platform);

// The status line's note for files that were not opened: the prefix and their names (the last
// path component, or the whole path where it has none), separated by ", ".
std::string files_not_opened_text(std::span<const std::filesystem::path> files);

}  // namespace pixveil
