// Every fixed text the program shows, so the font atlas can be built with their characters
// from the first frame on. Texts that arrive at run time (file names, paths, descriptions from
// the image library or the system) are added to the atlas when they appear.
#pragma once

#include <string_view>

namespace pixveil {

inline constexpr std::string_view kInterfaceTexts[] = {
    // side panel
    "開く", "保存", "ファイル: ", "Undo", "Redo", "モード", "筆", "選択範囲", "自由選択", "筆径",
    "モザイクサイズ", "ズーム 25%〜200%", "-", "+", "100%", "復元防止",
    // canvas
    "画像を開いてください",
    // status line
    "画像を開けませんでした: ", "画像が開かれていません",
    "保存しました: ", "保存しました (フォルダに書き込めないため、ファイルに直接上書きしました): ",
    "保存に失敗しました: ", "クリップボードに画像がありません",
    "クリップボードから貼り付けできませんでした: ", "クリップボードにコピーしました",
    "クリップボードにコピーできませんでした: ", "復元防止の乱数を得られませんでした: ",
    "開かなかったファイル: ",
    // tooltips
    "Ctrl+O", "Ctrl+S", "Ctrl+Z", "Ctrl+Shift+Z / Ctrl+Y", "Ctrl+-", "Ctrl++", "Ctrl+0",
    "短い文字や数字の通常のモザイクは総当たりの推測で復元できます。オンにすると復元を防ぎます"};

}  // namespace pixveil
