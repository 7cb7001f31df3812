// What a control or a shortcut asks of the application when the request reaches beyond the
// parts the panels are given: the dialogs, the clipboard, the current file, the detectors and
// the status line. The shell carries each one out at once, before the next panel is laid out.
#pragma once

namespace pixveil {

enum class AppCommand {
    Open,   // "開く", Ctrl+O
    Save,   // "保存", Ctrl+S
    Copy,   // Ctrl+C
    Paste,  // Ctrl+V
    // The suggestions
    DetectFaces,       // "顔を検出", Ctrl+Shift+F
    DetectText,        // "文字を検出", Ctrl+Shift+T
    DetectPersonal,    // "個人情報を検出", Ctrl+Shift+P
    FindPhrase,        // "探す" beside "隠す語句", Enter in the field
    ApplySuggestions,  // "すべて適用", Ctrl+Enter
    ClearSuggestions,  // "クリア"
    CancelDetection,   // "中止" on the status line, Esc
};

}  // namespace pixveil
