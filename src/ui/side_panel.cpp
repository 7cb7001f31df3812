// The side panel: every control of the program, laid out top to bottom in one fixed order,
// each acting in the frame it is used.
#include "ui/side_panel.h"

#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "editing/history.h"
#include "editing/tool_size_bounds.h"
#include "fileio/escaped_text.h"
#include "ui/elided_text.h"
#include "ui/interface_texts.h"
#include "ui/tools/tool_table.h"
#include "ui/view_zoom.h"

namespace pixveil {

namespace {

constexpr ImGuiSliderFlags kSliderFlags = ImGuiSliderFlags_AlwaysClamp;
// A label's tooltip wraps at this many font heights.
constexpr float kTooltipWrapEms = 35.0f;

// The tooltip stands right of its button, level with it and no taller, so it covers none of
// the rows below (the file and status labels under "開く" and "保存" above all).
void shortcut_tooltip(const char* shortcut) {
    if (ImGui::IsItemHovered()) {
        const ImGuiStyle& style = ImGui::GetStyle();
        ImGui::SetNextWindowPos(
            ImVec2(ImGui::GetItemRectMax().x + style.ItemSpacing.x, ImGui::GetItemRectMin().y));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                            ImVec2(style.WindowPadding.x, style.FramePadding.y));
        ImGui::SetTooltip("%s", shortcut);
        ImGui::PopStyleVar();
    }
}

bool button_with_shortcut(WidgetRegistry& widgets, const char* label, const char* shortcut) {
    const bool clicked = ImGui::Button(label);
    widgets.note(label);
    shortcut_tooltip(shortcut);
    return clicked;
}

// The key that chooses each tool, shown in its radio button's tooltip.
const char* tool_key_tooltip(Tool tool) {
    switch (tool) {
        case Tool::Brush:
            return text::kBrushShortcut;
        case Tool::RectSelect:
            return text::kRectSelectShortcut;
        case Tool::FreeSelect:
            return text::kFreeSelectShortcut;
    }
    return "";
}

// The file's name on one line, shortened with "…" to the panel's width; hovered, the whole
// name. Without a file the line stays empty, so the controls below keep their places.
void file_label(WidgetRegistry& widgets, const std::optional<std::string>& file_name) {
    if (!file_name) {
        ImGui::Dummy(ImVec2(0.0f, ImGui::GetTextLineHeight()));
        return;
    }
    // The name is kept as it is for the save dialog, and shown with its control characters
    // escaped.
    const std::string whole = text::kFilePrefix + escaped_text(*file_name);
    const std::string shown = elided_text(
        whole, ImGui::GetContentRegionAvail().x,
        [](std::string_view s) { return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x; });
    ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
    widgets.note(text::kFilePrefix);
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * kTooltipWrapEms);
        ImGui::TextUnformatted(whole.c_str(), whole.c_str() + whole.size());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

void label(WidgetRegistry& widgets, const char* text) {
    ImGui::TextUnformatted(text);
    widgets.note(text);
}

// An integer slider over an unsigned field: the widget works in int, the field takes the value
// by truncation, saturating at 0. Its tooltip shows the range, which may grow with the picture.
void size_slider(WidgetRegistry& widgets, const char* id, uint32_t& field, uint32_t min,
                 uint32_t max) {
    const int lo = int(std::min<uint32_t>(min, uint32_t(INT_MAX)));
    const int hi = int(std::min<uint32_t>(max, uint32_t(INT_MAX)));
    int value = int(std::min<uint32_t>(field, uint32_t(INT_MAX)));
    if (ImGui::SliderInt(id, &value, lo, hi, "%d", kSliderFlags)) {
        field = uint32_t(std::max(value, 0));
    }
    widgets.note(id);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip(text::kSliderRangeFormat, lo, hi);
}

// A text field over a std::string. The field edits a terminated text in place: the string
// lends it room to type into (and grows when the field asks for more), then is cut back to
// the text's length.
bool string_field(const char* id, std::string& value, ImGuiInputTextFlags flags) {
    constexpr size_t kRoomToType = 256;
    const auto resize = [](ImGuiInputTextCallbackData* data) {
        if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
            auto* text = static_cast<std::string*>(data->UserData);
            text->resize(size_t(data->BufTextLen));
            data->Buf = text->data();
        }
        return 0;
    };
    value.resize(std::strlen(value.c_str()) + kRoomToType);
    const bool result =
        ImGui::InputText(id, value.data(), value.size() + 1,
                         flags | ImGuiInputTextFlags_CallbackResize, resize, &value);
    value.resize(std::strlen(value.c_str()));
    return result;
}

// The zoom as a percentage of real pixels on a slider (logarithmic, since its range spans
// factors of 80 and more), then "-", "+", "全体" and "100%".
void zoom_controls(ViewState& view, WidgetRegistry& widgets) {
    float percent = view.zoom * 100.0f;
    if (ImGui::SliderFloat(
            kZoomSliderId, &percent, min_zoom(view.fit_zoom) * 100.0f, kMaxZoom * 100.0f,
            zoom_percent_format(view.zoom),
            kSliderFlags | ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_Logarithmic)) {
        set_zoom(view, percent / 100.0f);
    }
    widgets.note(kZoomSliderId);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text::kZoomSliderTooltip);

    if (button_with_shortcut(widgets, text::kZoomOut, text::kZoomOutShortcut)) zoom_out(view);
    ImGui::SameLine();
    if (button_with_shortcut(widgets, text::kZoomIn, text::kZoomInShortcut)) zoom_in(view);
    ImGui::SameLine();
    if (button_with_shortcut(widgets, text::kZoomFit, text::kZoomFitShortcut)) zoom_to_fit(view);
    ImGui::SameLine();
    if (button_with_shortcut(widgets, text::kZoomReset, text::kZoomResetShortcut)) {
        zoom_to_real_pixels(view);
    }
}

// The rows of the suggestions: the three searches, the phrase with its button, and applying or
// dropping what was found.
void suggestion_controls(const SidePanelParts& parts, WidgetRegistry& widgets,
                         const PerformCommand& perform) {
    if (button_with_shortcut(widgets, text::kDetectFaces, text::kDetectFacesShortcut)) {
        perform(AppCommand::DetectFaces);
    }
    if (button_with_shortcut(widgets, text::kDetectText, text::kDetectTextShortcut)) {
        perform(AppCommand::DetectText);
    }
    if (button_with_shortcut(widgets, text::kDetectPersonal, text::kDetectPersonalShortcut)) {
        perform(AppCommand::DetectPersonal);
    }

    label(widgets, text::kHidePhrase);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float button_width =
        ImGui::CalcTextSize(text::kFindPhrase).x + style.FramePadding.x * 2.0f;
    ImGui::SetNextItemWidth(
        std::max(ImGui::GetContentRegionAvail().x - button_width - style.ItemSpacing.x, 40.0f));
    if (parts.focus_phrase_field) {
        ImGui::SetKeyboardFocusHere();
        parts.focus_phrase_field = false;
    }
    const bool entered =
        string_field(kPhraseFieldId, parts.phrase, ImGuiInputTextFlags_EnterReturnsTrue);
    widgets.note(kPhraseFieldId);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text::kHidePhraseShortcut);
    ImGui::SameLine();
    if (button_with_shortcut(widgets, text::kFindPhrase, text::kHidePhraseShortcut) || entered) {
        perform(AppCommand::FindPhrase);
    }

    if (button_with_shortcut(widgets, text::kApplySuggestions, text::kApplySuggestionsShortcut)) {
        perform(AppCommand::ApplySuggestions);
    }
    ImGui::SameLine();
    if (ImGui::Button(text::kClearSuggestions)) perform(AppCommand::ClearSuggestions);
    widgets.note(text::kClearSuggestions);
}

}  // namespace

void side_panel_ui(const SidePanelParts& parts, WidgetRegistry& widgets,
                   const PerformCommand& perform) {
    // 開く and 保存 share a row, so the check box that goes with saving fits the panel's width
    // on the row below.
    if (button_with_shortcut(widgets, text::kOpen, text::kOpenShortcut)) perform(AppCommand::Open);
    ImGui::SameLine();
    if (button_with_shortcut(widgets, text::kSave, text::kSaveTooltip)) perform(AppCommand::Save);
    ImGui::Checkbox(text::kKeepMetadata, &parts.keep_metadata);
    widgets.note(text::kKeepMetadata);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text::kKeepMetadataTooltip);

    file_label(widgets, parts.file_name);

    const bool picture_free = !parts.work;
    if (button_with_shortcut(widgets, text::kUndo, text::kUndoShortcut) && picture_free) {
        undo(parts.document);
    }
    ImGui::SameLine();
    if (button_with_shortcut(widgets, text::kRedo, text::kRedoShortcut) && picture_free) {
        redo(parts.document);
    }

    label(widgets, text::kMode);
    for (const CanvasTool* tool : tool_table()) {
        if (ImGui::RadioButton(tool->label, parts.tools.tool == tool->id)) {
            parts.tools.tool = tool->id;
        }
        widgets.note(tool->label);
        shortcut_tooltip(tool_key_tooltip(tool->id));
    }

    const ToolSizeBounds sizes = tool_size_bounds(parts.document);
    label(widgets, text::kBrushSize);
    size_slider(widgets, kBrushSizeSliderId, parts.tools.brush_size, sizes.min_brush_size,
                sizes.max_brush_size);
    label(widgets, text::kMosaicSize);
    size_slider(widgets, kMosaicSizeSliderId, parts.tools.mosaic_size, sizes.min_mosaic_size,
                sizes.max_mosaic_size);

    label(widgets, text::kZoomLabel);
    zoom_controls(parts.view, widgets);

    ImGui::Checkbox(text::kSecureMosaic, &parts.tools.secure_mosaic);
    widgets.note(text::kSecureMosaic);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text::kSecureMosaicTooltip);

    suggestion_controls(parts, widgets, perform);
}

const char* zoom_percent_format(float zoom) {
    return zoom * 100.0f >= 9.95f ? "%.0f%%" : "%.1f%%";
}

}  // namespace pixveil
