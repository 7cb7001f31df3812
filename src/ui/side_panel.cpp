// The side panel: every control of the program, laid out top to bottom in one fixed order,
// each acting in the frame it is used.
#include "ui/side_panel.h"

#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "editing/history.h"
#include "ui/interface_texts.h"
#include "ui/tools/tool_table.h"

namespace pixveil {

namespace {

constexpr ImGuiSliderFlags kSliderFlags = ImGuiSliderFlags_AlwaysClamp;

bool button_with_shortcut(WidgetRegistry& widgets, const char* label, const char* shortcut) {
    const bool clicked = ImGui::Button(label);
    widgets.note(label);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", shortcut);
    return clicked;
}

void label(WidgetRegistry& widgets, const char* text) {
    ImGui::TextUnformatted(text);
    widgets.note(text);
}

// An integer slider over an unsigned field: the widget works in int, the field takes the value
// by truncation, saturating at 0.
void size_slider(WidgetRegistry& widgets, const char* id, uint32_t& field, int min, int max) {
    int value = int(std::min<uint32_t>(field, uint32_t(INT_MAX)));
    if (ImGui::SliderInt(id, &value, min, max, "%d", kSliderFlags)) {
        field = uint32_t(std::max(value, 0));
    }
    widgets.note(id);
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

// The rows of the suggestions: the two searches, the phrase with its button, and applying or
// dropping what was found.
void suggestion_controls(const SidePanelParts& parts, WidgetRegistry& widgets,
                         const PerformCommand& perform) {
    if (button_with_shortcut(widgets, text::kDetectFaces, text::kDetectFacesShortcut)) {
        perform(AppCommand::DetectFaces);
    }
    if (button_with_shortcut(widgets, text::kDetectText, text::kDetectTextShortcut)) {
        perform(AppCommand::DetectText);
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
        const std::string shown = text::kFilePrefix + *parts.file_name;
        ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
        widgets.note(text::kFilePrefix);
    }
    if (parts.status_message) {
        const std::string& shown = *parts.status_message;
        ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
        widgets.note(kStatusWidgetKey);
    }
    if (parts.detecting) {
        if (parts.status_message) ImGui::SameLine();
        if (button_with_shortcut(widgets, text::kCancelDetection, text::kCancelDetectionShortcut)) {
            perform(AppCommand::CancelDetection);
        }
    }

    if (button_with_shortcut(widgets, text::kUndo, text::kUndoShortcut)) undo(parts.document);
    ImGui::SameLine();
    if (button_with_shortcut(widgets, text::kRedo, text::kRedoShortcut)) redo(parts.document);

    label(widgets, text::kMode);
    for (const CanvasTool* tool : tool_table()) {
        if (ImGui::RadioButton(tool->label, parts.tools.tool == tool->id)) {
            parts.tools.tool = tool->id;
        }
        widgets.note(tool->label);
    }

    label(widgets, text::kBrushSize);
    size_slider(widgets, kBrushSizeSliderId, parts.tools.brush_size, 10, 100);
    label(widgets, text::kMosaicSize);
    size_slider(widgets, kMosaicSizeSliderId, parts.tools.mosaic_size, 4, 60);

    label(widgets, text::kZoomLabel);
    // Continuous: the value is not rounded to the shown decimals.
    ImGui::SliderFloat(kZoomSliderId, &parts.view.zoom, kMinZoom, kMaxZoom, "%.3f",
                       kSliderFlags | ImGuiSliderFlags_NoRoundToFormat);
    widgets.note(kZoomSliderId);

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
