// The unsaved-edits modal and the actions it guards.
#include "shell/unsaved_changes_prompt.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <string>
#include <utility>

#include "shell/app_state.h"
#include "shell/dropped_files.h"
#include "shell/file_actions.h"
#include "shell/platform.h"
#include "ui/interface_texts.h"

namespace pixveil {

namespace {

constexpr const char* kPromptId = "##unsaved_changes";
constexpr float kFocusOutlineThickness = 2.0f;

void carry_out(AppState& state, Platform& platform, const GuardedAction& action) {
    switch (action.kind) {
        case GuardedActionKind::OpenDialog:
            start_open_image(state, platform.dialogs);
            break;
        case GuardedActionKind::OpenFile:
            start_open_image_file(state, action.file,
                                  action.not_opened.empty()
                                      ? std::string()
                                      : files_not_opened_text(action.not_opened));
            break;
        case GuardedActionKind::Paste:
            install_pasted_picture(state, std::move(*action.picture));
            break;
        case GuardedActionKind::CloseWindow:
            platform.close_window = true;
            break;
    }
}

// A button whose caption may repeat elsewhere, noted under its own key. Not in the modal's
// first frame, in which it is measured but not yet placed or shown. The focused one is
// outlined in the colour of keyboard navigation.
bool prompt_button(WidgetRegistry& widgets, const char* caption, const char* key, bool focused) {
    const bool clicked = ImGui::Button((std::string(caption) + key).c_str());
    if (!ImGui::IsWindowAppearing()) widgets.note(key);
    if (focused) {
        const float gap = kFocusOutlineThickness;
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddRect(
            ImVec2(min.x - gap, min.y - gap), ImVec2(max.x + gap, max.y + gap),
            ImGui::GetColorU32(ImGuiCol_NavHighlight), ImGui::GetStyle().FrameRounding, 0,
            kFocusOutlineThickness);
    }
    return clicked;
}

bool key_pressed(int key) {
    return ImGui::IsKeyPressed(key, false);
}

// The answer given with the keyboard in this frame, if any; moves the focus on Tab.
std::optional<PromptAnswer> keyboard_answer(UnsavedChangesPrompt& prompt) {
    const ImGuiIO& io = ImGui::GetIO();
    if (key_pressed(GLFW_KEY_ESCAPE)) return PromptAnswer::Cancel;
    if (key_pressed(GLFW_KEY_ENTER) || key_pressed(GLFW_KEY_KP_ENTER) ||
        key_pressed(GLFW_KEY_SPACE)) {
        return prompt.focused;
    }
    int step = 0;
    if (ImGui::IsKeyPressed(GLFW_KEY_TAB)) step = io.KeyShift ? -1 : 1;
    if (ImGui::IsKeyPressed(GLFW_KEY_RIGHT)) step = 1;
    if (ImGui::IsKeyPressed(GLFW_KEY_LEFT)) step = -1;
    if (step != 0) prompt.focused = PromptAnswer((int(prompt.focused) + step + 3) % 3);
    return std::nullopt;
}

}  // namespace

void request_guarded_action(AppState& state, Platform& platform, GuardedAction action) {
    if (!has_unsaved_edits(state.document)) {
        carry_out(state, platform, action);
        return;
    }
    state.unsaved_prompt.asking = std::move(action);
}

bool guarded_action_pending(const AppState& state) {
    return state.unsaved_prompt.asking || state.unsaved_prompt.after_save;
}

bool picture_input_waits(const AppState& state) {
    return state.tasks.busy() || guarded_action_pending(state) || state.gesture.stroke_active;
}

void continue_after_save(AppState& state, Platform& platform) {
    if (!state.unsaved_prompt.after_save || state.tasks.busy()) return;
    const GuardedAction action = std::move(*state.unsaved_prompt.after_save);
    state.unsaved_prompt.after_save.reset();
    // A save that failed or was never made leaves the edits unsaved: nothing is replaced.
    if (!has_unsaved_edits(state.document)) carry_out(state, platform, action);
}

void show_unsaved_changes_prompt(AppState& state, Platform& platform) {
    UnsavedChangesPrompt& prompt = state.unsaved_prompt;
    if (!prompt.asking) return;
    if (!ImGui::IsPopupOpen(kPromptId)) {
        ImGui::OpenPopup(kPromptId);
        prompt.focused = PromptAnswer::Save;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // The modal's own keys stand for Dear ImGui's navigation inside it.
    if (!ImGui::BeginPopupModal(kPromptId, nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                    ImGuiWindowFlags_NoSavedSettings |
                                    ImGuiWindowFlags_NoNavInputs)) {
        return;
    }
    const std::optional<PromptAnswer> typed =
        ImGui::IsWindowAppearing() ? std::nullopt : keyboard_answer(prompt);
    ImGui::TextUnformatted(text::kUnsavedChangesQuestion);
    if (!ImGui::IsWindowAppearing()) platform.widgets.note(text::kUnsavedChangesQuestion);
    bool save = prompt_button(platform.widgets, text::kSaveChanges, kPromptSaveKey,
                              prompt.focused == PromptAnswer::Save);
    ImGui::SameLine();
    bool discard = prompt_button(platform.widgets, text::kDiscardChanges, kPromptDiscardKey,
                                 prompt.focused == PromptAnswer::Discard);
    ImGui::SameLine();
    bool cancel = prompt_button(platform.widgets, text::kCancel, kPromptCancelKey,
                                prompt.focused == PromptAnswer::Cancel);
    save |= typed == PromptAnswer::Save;
    discard |= typed == PromptAnswer::Discard;
    cancel |= typed == PromptAnswer::Cancel;
    if (save || discard || cancel) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();

    if (!(save || discard || cancel)) return;
    const GuardedAction action = std::move(*prompt.asking);
    prompt.asking.reset();
    if (discard) {
        carry_out(state, platform, action);
    } else if (save) {
        // Through the save dialog; the action follows once the save has succeeded.
        prompt.after_save = action;
        start_save_image(state, platform.dialogs);
        continue_after_save(state, platform);  // no save started: dropped at once
    }
}

}  // namespace pixveil
