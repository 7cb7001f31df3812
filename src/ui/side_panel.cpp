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
#include "ui/interface_texts.h"
#include "ui/tools/tool_table.h"

namespace pixveil {

namespace {

constexpr ImGuiSliderFlags kSliderFlags = ImGuiSliderFlags_AlwaysClamp;
// A label's tooltip wraps at this many font heights.
constexpr float kTooltipWrapEms = 35.0f;
constexpr double kIndicatorCyclesPerSecond = 0.8;

// The tooltip stands right of its button, level with it and no taller, so it covers none of
// the rows below (the file and status labels under "開く" and "保存" above all).
bool button_with_shortcut(WidgetRegistry& widgets, const char* label, const char* shortcut) {
    const bool clicked = ImGui::Button(label);
    widgets.note(label);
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
void wrapped_label(WidgetRegistry& widgets, const std::string& shown, const char* key) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
    ImGui::PopTextWrapPos();
    widgets.note(key);
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * kTooltipWrapEms);
        ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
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

// The work's label over a bar: filled as far as the work has come, or, when it does not say,
// a block sliding to and fro, so the window visibly goes on while it waits.
void work_indicator(WidgetRegistry& widgets, const WorkShown& work) {
    ImGui::TextUnformatted(work.label.data(), work.label.data() + work.label.size());
    const ImVec2 size(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight() * 0.5f);
    if (work.progress) {
        ImGui::ProgressBar(*work.progress, size, "");
    } else {
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        ImGui::Dummy(size);
        ImDrawList& draw = *ImGui::GetWindowDrawList();
        draw.AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y),
                           ImGui::GetColorU32(ImGuiCol_FrameBg));
        const float block = size.x * 0.25f;
        const float phase = float(std::fmod(ImGui::GetTime() * kIndicatorCyclesPerSecond, 2.0));
        const float at = (phase < 1.0f ? phase : 2.0f - phase) * (size.x - block);
        draw.AddRectFilled(ImVec2(origin.x + at, origin.y),
                           ImVec2(origin.x + at + block, origin.y + size.y),
                           ImGui::GetColorU32(ImGuiCol_PlotHistogram));
    }
    widgets.note(kWorkWidgetKey);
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
    if (button_with_shortcut(widgets, text::kOpen, text::kOpenShortcut)) perform(AppCommand::Open);
    if (button_with_shortcut(widgets, text::kSave, text::kSaveShortcut)) perform(AppCommand::Save);

    if (parts.file_name) {
        wrapped_label(widgets, text::kFilePrefix + *parts.file_name, text::kFilePrefix);
    }
    if (parts.status_message) wrapped_label(widgets, *parts.status_message, kStatusWidgetKey);
    if (parts.work) work_indicator(widgets, *parts.work);
    if (parts.detecting) {
        if (parts.status_message) ImGui::SameLine();
        if (button_with_shortcut(widgets, text::kCancelDetection, text::kCancelDetectionShortcut)) {
            perform(AppCommand::CancelDetection);
        }
    }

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
    }

    const ToolSizeBounds sizes = tool_size_bounds(parts.document);
    label(widgets, text::kBrushSize);
    size_slider(widgets, kBrushSizeSliderId, parts.tools.brush_size, sizes.min_brush_size,
                sizes.max_brush_size);
    label(widgets, text::kMosaicSize);
    size_slider(widgets, kMosaicSizeSliderId, parts.tools.mosaic_size, sizes.min_mosaic_size,
                sizes.max_mosaic_size);

    label(widgets, text::kZoomLabel);
    // Continuous: the value is not rounded to the shown decimals.
    ImGui::SliderFloat(kZoomSliderId, &parts.view.zoom, kMinZoom, kMaxZoom, "%.3f",
                       kSliderFlags | ImGuiSliderFlags_NoRoundToFormat);
    widgets.note(kZoomSliderId);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text::kZoomRangeTooltip);

    if (button_with_shortcut(widgets, text::kZoomOut, text::kZoomOutShortcut)) {
        zoom_out(parts.view);
    }
    ImGui::SameLine();
    if (button_with_shortcut(widgets, text::kZoomIn, text::kZoomInShortcut)) zoom_in(parts.view);
    ImGui::SameLine();
    if (button_with_shortcut(widgets, text::kZoomReset, text::kZoomResetShortcut)) {
        reset_zoom(parts.view);
    }

    ImGui::Checkbox(text::kSecureMosaic, &parts.tools.secure_mosaic);
    widgets.note(text::kSecureMosaic);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text::kSecureMosaicTooltip);

    suggestion_controls(parts, widgets, perform);
}

void zoom_out(ViewState& view) {
    view.zoom = std::max(view.zoom - kZoomStep, kMinZoom);
}
void zoom_in(ViewState& view) {
    view.zoom = std::min(view.zoom + kZoomStep, kMaxZoom);
}
void reset_zoom(ViewState& view) {
    view.zoom = 1.0f;
}

}  // namespace pixveil
