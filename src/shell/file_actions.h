// What the application does with files and the clipboard: the dialogs, the editing core's
// open and save, and the status line that tells the user what happened.
//
// The long part of each (decoding, composing and encoding, for files and for the clipboard)
// runs as the state's background task (AppState::tasks); the dialogs run first, on the main
// thread, as does asking the clipboard, and the outcome is applied by the frame after the work
// ends. The start_ functions
// must only be called while no task is busy. The plain ones run the same steps to the end
// before they return, for tests and tools.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "editing/rgba_image.h"
#include "shell/app_state.h"
#include "ui/file_dialog.h"
#include "ui/image_clipboard.h"

namespace pixveil {

// ---- Opening

// Shows the open dialog and opens the chosen file. A cancelled dialog changes nothing.
void start_open_image(AppState& state, FileDialog& dialogs);
void open_image(AppState& state, FileDialog& dialogs);

// Opens `path` exactly as if it had been chosen in the open dialog (also used for drops). A
// failure changes only the status line, and writes one line to the standard error stream.
// `note`, when not empty, is added to the status line after the open's own outcome.
void start_open_image_file(AppState& state, const std::filesystem::path& path,
                           std::string note = {});
void open_image_file(AppState& state, const std::filesystem::path& path);

// Makes `picture` the one being edited (open_picture of the document), with every change a
// successful open makes except the file fields and the metadata chunks, which are the
// caller's: zoom 1, the view and any unfinished gesture reset, the suggestions and a running
// search dropped, the status line cleared. When
// memory for the picture's layer runs out, false is returned and the state is as it was.
[[nodiscard]] bool install_picture(AppState& state, RgbaImage picture);

// ---- Saving

// Saves through the save dialog; without a picture only says so in the status line. A
// successful save marks the document saved (has_unsaved_edits is false after it).
void start_save_image(AppState& state, FileDialog& dialogs);
void save_image(AppState& state, FileDialog& dialogs);

// ---- The clipboard

// Puts compose_layers of the picture on the clipboard, encoded as PNG on the worker. Without a
// picture the status line says "画像が開かれていません"; a failure is shown there too. The
// picture is not changed.
void start_copy_picture_to_clipboard(AppState& state, ImageClipboard& clipboard);
void copy_picture_to_clipboard(AppState& state, ImageClipboard& clipboard);

// Called in the frame after a paste's work with the clipboard's picture, decoded and checked.
using PasteReady = std::function<void(RgbaImage picture)>;

// Asks the clipboard for its picture and decodes it on the worker; the task is busy from the
// request on. When the clipboard holds no picture, or it cannot be taken, only the status line
// changes and `ready` is not called. GTK, which serves the clipboard, is used from the main
// thread only: its answer comes from the shell's pumping of GTK's events.
void start_paste_from_clipboard(AppState& state, ImageClipboard& clipboard, PasteReady ready);
// Installs a pasted picture as a newly opened picture that has no file: no file name or path
// (so saving proposes the default name) and no metadata. Tool and sizes are kept.
void install_pasted_picture(AppState& state, RgbaImage picture);

}  // namespace pixveil
