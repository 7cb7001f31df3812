// What a control or a shortcut asks of the application when the request reaches beyond the
// parts the panels are given: the dialogs, the clipboard, the current file and the status
// line. The shell carries each one out at once, before the next panel is laid out.
#pragma once

namespace pixveil {

enum class AppCommand {
    Open,   // "開く", Ctrl+O
    Save,   // "保存", Ctrl+S
    Copy,   // Ctrl+C
    Paste,  // Ctrl+V
};

}  // namespace pixveil
