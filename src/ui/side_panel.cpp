// The side panel: every control of the program, laid out top to bottom in one fixed order,
// each acting on AppState in the frame it is used.
#include "ui/side_panel.h"

#include <imgui.h>

#include <algorithm>
#include <climits>
#include <string>

#include "editing/history.h"
#include "editing/tool_size_bounds.h"
#include "fileio/open_image.h"
#include "fileio/save_image.h"
#include "shell/app_state.h"
#include "shell/platform.h"
#include "ui/keyboard_shortcuts.h"
#include "ui/widget_registry.h"

namespace pixveil {

namespace {

constexpr ImGuiSliderFlags kSliderFlags = ImGuiSliderFlags_AlwaysClamp;
// A label's tooltip wraps at this many font heights.
constexpr float kTooltipWrapEms = 35.0f;

// The tooltip stands right of its button, level with it and no taller, so it covers none of
// the rows below (the file and status labels under "開く" and "保存" above all).
bool button_with_shortcut(const char* label, const char* shortcut) {
    const bool clicked = ImGui::Button(label);
    note_widget(label);
    if (ImGui::IsItemHovered()) {
        const ImGuiStyle& style = ImGui::GetStyle();
        ImGui::SetNextWindowPos(
            ImVec2(ImGui::GetItemRectMax().x + style.ItemSpacing.x, ImGui::GetItemRectMin().y));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                            ImVec2(style.WindowPadding.x, style.FramePadding.y));
        ImGui::SetTooltip("%s", shortcut);
        ImGui::PopStyleVar();
    }
    return clicked;
}

// A label wrapped at the panel's right edge, so every line of a long message or path shows;
// hovered, it shows the whole text once more in a tooltip of readable width.
void wrapped_label(const std::string& text, const char* key) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
    note_widget(key);
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * kTooltipWrapEms);
        ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

void label(const char* text) {
    ImGui::TextUnformatted(text);
    note_widget(text);
}

// An integer slider over an unsigned field: the widget works in int, the field takes the value
// by truncation, saturating at 0. Its tooltip shows the range, which may grow with the picture.
void size_slider(const char* id, uint32_t& field, uint32_t min, uint32_t max) {
    const int lo = int(std::min<uint32_t>(min, uint32_t(INT_MAX)));
    const int hi = int(std::min<uint32_t>(max, uint32_t(INT_MAX)));
    int value = int(std::min<uint32_t>(field, uint32_t(INT_MAX)));
    if (ImGui::SliderInt(id, &value, lo, hi, "%d", kSliderFlags)) {
        field = uint32_t(std::max(value, 0));
    }
    note_widget(id);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%d〜%d", lo, hi);
}

void tool_radio(const char* text, Tool& tool, Tool value) {
    if (ImGui::RadioButton(text, tool == value)) tool = value;
    note_widget(text);
}

}  // namespace

void side_panel_ui(AppState& state, Platform& platform) {
    if (button_with_shortcut("開く", kOpenShortcutText)) {
        open_image(state, platform.dialogs);
        // The open cannot reach the platform; a new picture must not wait for input to show.
        platform.repaint_requested = true;
    }
    if (button_with_shortcut("保存", kSaveShortcutText)) save_image(state, platform.dialogs);

    if (state.file_name) wrapped_label("ファイル: " + *state.file_name, "ファイル: ");
    if (state.status_message) wrapped_label(*state.status_message, kStatusWidgetKey);

    if (button_with_shortcut("Undo", kUndoShortcutText)) undo(state);
    ImGui::SameLine();
    if (button_with_shortcut("Redo", kRedoShortcutText)) redo(state);

    label("モード");
    tool_radio("筆", state.tool, Tool::Brush);
    tool_radio("選択範囲", state.tool, Tool::RectSelect);
    tool_radio("自由選択", state.tool, Tool::FreeSelect);

    const ToolSizeBounds sizes = tool_size_bounds(state);
    label("筆径");
    size_slider(kBrushSizeSliderId, state.brush_size, sizes.min_brush_size, sizes.max_brush_size);
    label("モザイクサイズ");
    size_slider(kMosaicSizeSliderId, state.mosaic_size, sizes.min_mosaic_size,
                sizes.max_mosaic_size);

    label("ズーム 25%〜200%");
    // Continuous: the value is not rounded to the shown decimals.
    ImGui::SliderFloat(kZoomSliderId, &state.zoom, kMinZoom, kMaxZoom, "%.3f",
                       kSliderFlags | ImGuiSliderFlags_NoRoundToFormat);
    note_widget(kZoomSliderId);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("25%%〜200%%");

    if (button_with_shortcut("-", kZoomOutShortcutText)) zoom_out(state);
    ImGui::SameLine();
    if (button_with_shortcut("+", kZoomInShortcutText)) zoom_in(state);
    ImGui::SameLine();
    if (button_with_shortcut("100%", kZoomResetShortcutText)) reset_zoom(state);

    ImGui::Checkbox(kSecureMosaicLabel, &state.secure_mosaic);
    note_widget(kSecureMosaicLabel);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kSecureMosaicTooltip);
}

void zoom_out(AppState& state) {
    state.zoom = std::max(state.zoom - kZoomStep, kMinZoom);
}
void zoom_in(AppState& state) {
    state.zoom = std::min(state.zoom + kZoomStep, kMaxZoom);
}
void reset_zoom(AppState& state) {
    state.zoom = 1.0f;
}

}  // namespace pixveil
