// Every fixed text the program shows, each defined once here: the controls and the canvas use
// them by name, the status line builds its messages from them, and the font atlas is built
// with their characters from the first frame on. Texts that arrive at run time (file names,
// paths, descriptions from the image library or the system) are added to the atlas when they
// appear.
#pragma once

#include <string_view>

namespace pixveil::text {

// ---- Side panel
inline constexpr const char* kOpen = "開く";
inline constexpr const char* kSave = "保存";
inline constexpr const char* kFilePrefix = "ファイル: ";
inline constexpr const char* kUndo = "Undo";
inline constexpr const char* kRedo = "Redo";
inline constexpr const char* kMode = "モード";
inline constexpr const char* kBrush = "筆";
inline constexpr const char* kRectSelect = "選択範囲";
inline constexpr const char* kFreeSelect = "自由選択";
inline constexpr const char* kBrushSize = "筆径";
inline constexpr const char* kMosaicSize = "モザイクサイズ";
inline constexpr const char* kZoomLabel = "ズーム";
inline constexpr const char* kZoomOut = "-";
inline constexpr const char* kZoomIn = "+";
inline constexpr const char* kZoomFit = "全体";
inline constexpr const char* kZoomReset = "100%";
inline constexpr const char* kSecureMosaic = "復元防止";
inline constexpr const char* kDetectFaces = "顔を検出";
inline constexpr const char* kDetectText = "文字を検出";
inline constexpr const char* kDetectPersonal = "個人情報を検出";
inline constexpr const char* kHidePhrase = "隠す語句";
inline constexpr const char* kFindPhrase = "探す";
inline constexpr const char* kApplySuggestions = "すべて適用";
inline constexpr const char* kClearSuggestions = "クリア";
inline constexpr const char* kCancelDetection = "中止";

// ---- Window title: "*name — Pixveil"
inline constexpr const char* kTitleUnsavedMark = "*";
inline constexpr const char* kTitleSeparator = " — ";

// ---- Canvas
inline constexpr const char* kNoImage = "画像を開いてください";

// ---- Status line
// Ends a message shortened to the status bar's width.
inline constexpr const char* kEllipsis = "…";
inline constexpr const char* kOpenFailedPrefix = "画像を開けませんでした: ";
inline constexpr const char* kNoPicture = "画像が開かれていません";
inline constexpr const char* kSavedPrefix = "保存しました: ";
// The folder forbade writing a new file beside the old one, so the old file was overwritten
// where it is: done, but without the protection of an atomic replacement.
inline constexpr const char* kSavedInPlacePrefix =
    "保存しました (フォルダに書き込めないため、ファイルに直接上書きしました): ";
// The file has other names (hard links); it was overwritten where it is, so that every name
// shows the masked picture.
inline constexpr const char* kSavedIntoLinkedFilePrefix =
    "保存しました (ハードリンクの他の名前にも反映するため、ファイルに直接上書きしました): ";
inline constexpr const char* kSaveFailedPrefix = "保存に失敗しました: ";
// After a JPEG saved from the opened JPEG's own data: outside the mask it is unchanged.
inline constexpr const char* kSavedJpegKeptSuffix = " (JPEG のマスク外は元のまま保ちました)";
// After the saved path, when the saved file left out some of the opened file's metadata.
inline constexpr const char* kMetadataRemovedSuffix = " (位置・名前・機器などの情報は削除しました)";
inline constexpr const char* kNothingToPaste = "クリップボードに画像がありません";
inline constexpr const char* kPasteFailedPrefix = "クリップボードから貼り付けできませんでした: ";
inline constexpr const char* kCopied = "クリップボードにコピーしました";
inline constexpr const char* kCopyFailedPrefix = "クリップボードにコピーできませんでした: ";
inline constexpr const char* kNoRandomForSecureMosaicPrefix =
    "復元防止の乱数を得られませんでした: ";
inline constexpr const char* kDetecting = "検出中…";
inline constexpr const char* kDetectionCancelled = "検出を中止しました";
inline constexpr const char* kNoFacesFound = "顔が見つかりませんでした";
inline constexpr const char* kNoTextFound = "文字が見つかりませんでした";
inline constexpr const char* kNoPersonalDetailsFound = "個人情報が見つかりませんでした";
inline constexpr const char* kPhraseNotFoundPrefix = "語句が見つかりませんでした: ";
inline constexpr const char* kNoPhraseTyped = "隠す語句を入力してください";
inline constexpr const char* kSuggestionCountSuffix = " 件の候補";  // after the number
inline constexpr const char* kNoLanguageDataPrefix = "文字認識の言語データを読み込めませんでした: ";
inline constexpr const char* kDetectionOutOfMemory = "検出に必要なメモリが足りません";
inline constexpr const char* kDetectionFailedPrefix = "検出に失敗しました: ";
inline constexpr const char* kNoSuggestions = "適用する候補がありません";
inline constexpr const char* kAppliedSuggestionsSuffix =
    " 件の候補を適用しました";  // after the number
inline constexpr const char* kSuggestionsCleared = "候補を消しました";
// Applying the suggestions found no memory: none of them was written, and they stay.
inline constexpr const char* kNotEnoughMemoryToApplySuggestions =
    "メモリが足りないため候補を適用できませんでした (画像は変更していません)";
// What follows the open or save prefix when memory ran out on the way.
inline constexpr const char* kNotEnoughMemoryToOpen = "not enough memory to open the picture";
inline constexpr const char* kNotEnoughMemoryToSave = "not enough memory to save the picture";
// A stroke's write that found no memory (the layer keeps what it had before that write).
inline constexpr const char* kNotEnoughMemoryForStroke =
    "メモリが足りないため、ストロークの最後の部分は適用されませんでした";

// ---- Status line while work runs (with a progress bar)
inline constexpr const char* kOpening = "画像を開いています";
inline constexpr const char* kSaving = "保存しています";
inline constexpr const char* kCopying = "クリップボードにコピーしています";
inline constexpr const char* kPasting = "クリップボードから貼り付けています";

// ---- Unsaved edits: asked before they would be thrown away
inline constexpr const char* kUnsavedChangesQuestion = "変更を保存しますか?";
inline constexpr const char* kSaveChanges = kSave;  // the side panel's button, the same word
inline constexpr const char* kDiscardChanges = "保存しない";
inline constexpr const char* kCancel = "キャンセル";

// The other files of a drop of several, which are not opened.
inline constexpr const char* kFilesNotOpenedPrefix = "開かなかったファイル: ";

// ---- Tooltips
inline constexpr const char* kOpenShortcut = "Ctrl+O";
// The "保存" button's tooltip, one line like the others: the shortcut and what a saved file
// keeps of the opened file's metadata.
inline constexpr const char* kSaveTooltip =
    "Ctrl+S (保存したファイルに残るのは色の情報と解像度だけです)";
inline constexpr const char* kKeepMetadata = "メタデータを残す";
inline constexpr const char* kKeepMetadataTooltip =
    "PNG を PNG で保存するとき、位置・名前・機器などの情報も残します (サムネイルは残しません)";
inline constexpr const char* kUndoShortcut = "Ctrl+Z";
inline constexpr const char* kRedoShortcut = "Ctrl+Shift+Z / Ctrl+Y";
inline constexpr const char* kZoomOutShortcut = "Ctrl+-";
inline constexpr const char* kZoomInShortcut = "Ctrl+=";
inline constexpr const char* kZoomFitShortcut = "Ctrl+0";
inline constexpr const char* kZoomResetShortcut = "Ctrl+1";
inline constexpr const char* kBrushShortcut = "B ([ と ] で筆径)";
inline constexpr const char* kRectSelectShortcut = "M";
inline constexpr const char* kFreeSelectShortcut = "L";
inline constexpr const char* kDetectFacesShortcut = "Ctrl+Shift+F";
inline constexpr const char* kDetectTextShortcut = "Ctrl+Shift+T";
inline constexpr const char* kDetectPersonalShortcut = "Ctrl+Shift+P";
inline constexpr const char* kHidePhraseShortcut = "Ctrl+F, Enter";
inline constexpr const char* kApplySuggestionsShortcut = "Ctrl+Enter";
inline constexpr const char* kCancelDetectionShortcut = "Esc";
// The zoom is a percentage of the picture's real pixels.
inline constexpr const char* kZoomSliderTooltip = "実寸に対する倍率 (Ctrl+ホイールでも変更)";
// A size slider's range, from the lower to the upper end (a printf format of two ints).
inline constexpr const char* kSliderRangeFormat = "%d〜%d";
inline constexpr const char* kSecureMosaicTooltip =
    "短い文字や数字の通常のモザイクは総当たりの推測で復元できます。オンにすると復元を防ぎます";

// ---- Save dialog
inline constexpr const char* kDefaultSaveName = "mosaic.png";
inline constexpr const char* kJpgFilter = "JPG 画像";
inline constexpr const char* kJpegFilter = "JPEG 画像";
inline constexpr const char* kPngFilter = "PNG 画像";
inline constexpr const char* kWebpFilter = "WebP 画像";

}  // namespace pixveil::text

namespace pixveil {

inline constexpr std::string_view kInterfaceTexts[] = {
    text::kOpen, text::kSave, text::kKeepMetadata, text::kFilePrefix, text::kUndo, text::kRedo,
    text::kMode, text::kBrush, text::kRectSelect, text::kFreeSelect, text::kBrushSize,
    text::kMosaicSize, text::kZoomLabel, text::kZoomOut, text::kZoomIn, text::kZoomFit,
    text::kZoomReset,
    text::kSecureMosaic, text::kDetectFaces, text::kDetectText, text::kDetectPersonal,
    text::kHidePhrase,
    text::kFindPhrase, text::kApplySuggestions, text::kClearSuggestions, text::kCancelDetection,
    // canvas
    text::kNoImage,
    // status line
    text::kEllipsis, text::kOpenFailedPrefix, text::kNoPicture, text::kSavedPrefix,
    text::kSaveFailedPrefix, text::kMetadataRemovedSuffix, text::kNothingToPaste,
    text::kPasteFailedPrefix, text::kCopied, text::kCopyFailedPrefix,
    text::kNoRandomForSecureMosaicPrefix, text::kSavedInPlacePrefix, text::kSavedJpegKeptSuffix,
    text::kFilesNotOpenedPrefix, text::kNotEnoughMemoryToOpen, text::kNotEnoughMemoryToSave,
    text::kNotEnoughMemoryForStroke, text::kDetecting, text::kDetectionCancelled,
    text::kNoFacesFound, text::kNoTextFound, text::kNoPersonalDetailsFound,
    text::kPhraseNotFoundPrefix, text::kNoPhraseTyped,
    text::kSuggestionCountSuffix, text::kNoLanguageDataPrefix, text::kDetectionOutOfMemory,
    text::kDetectionFailedPrefix, text::kNoSuggestions, text::kAppliedSuggestionsSuffix,
    text::kSuggestionsCleared, text::kNotEnoughMemoryToApplySuggestions,
    text::kSavedIntoLinkedFilePrefix,
    // work under way
    text::kOpening, text::kSaving, text::kCopying, text::kPasting,
    // unsaved edits
    text::kUnsavedChangesQuestion, text::kSaveChanges, text::kDiscardChanges, text::kCancel,
    // tooltips
    text::kOpenShortcut, text::kSaveTooltip, text::kKeepMetadataTooltip, text::kUndoShortcut,
    text::kRedoShortcut, text::kZoomOutShortcut, text::kZoomInShortcut, text::kZoomFitShortcut,
    text::kZoomResetShortcut, text::kBrushShortcut, text::kRectSelectShortcut,
    text::kFreeSelectShortcut,
    text::kDetectFacesShortcut, text::kDetectTextShortcut, text::kDetectPersonalShortcut,
    text::kHidePhraseShortcut,
    text::kApplySuggestionsShortcut, text::kCancelDetectionShortcut, text::kSecureMosaicTooltip,
    text::kZoomSliderTooltip, text::kSliderRangeFormat};

}  // namespace pixveil
