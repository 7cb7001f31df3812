// Copying the composed picture to the clipboard and pasting a picture from it.
#pragma once

namespace pixveil {

struct AppState;
class ImageClipboard;

// Puts compose_layers of the picture on the clipboard. Without a picture the status line says
// "画像が開かれていません"; a failure is shown there too. The picture is not changed.
void copy_picture_to_clipboard(AppState& state, ImageClipboard& clipboard);

// Installs the clipboard's picture as a newly opened picture that has no file: a blank layer,
// a fresh history, zoom 1 and a reset view, no file name or path (so saving proposes the
// default name) and no metadata. Tool and sizes are kept. When the clipboard holds no picture,
// or it cannot be taken, only the status line changes.
void paste_picture_from_clipboard(AppState& state, ImageClipboard& clipboard);

}  // namespace pixveil
