// Asking before unsaved edits are thrown away. Opening another picture, pasting one, opening a
// dropped file and closing the window each replace the picture being edited; while it has
// edits since it was opened or last saved, a small modal asks first: save, don't save, or
// cancel. Saving carries the action out only once the save has succeeded.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "editing/rgba_image.h"

namespace pixveil {

struct AppState;
struct Platform;

enum class GuardedActionKind {
    OpenDialog,   // "開く", Ctrl+O: the open dialog, then the chosen file
    OpenFile,     // a dropped file
    Paste,        // Ctrl+V: the picture already read from the clipboard
    CloseWindow,  // the window's close button
};

struct GuardedAction {
    GuardedActionKind kind;
    std::filesystem::path file = {};  // OpenFile only
    // OpenFile only: the other files of the same drop, named in the status line after the open.
    std::vector<std::filesystem::path> not_opened = {};
    std::shared_ptr<RgbaImage> picture = {};  // Paste only
};

// The modal's answers, in the order of its buttons.
enum class PromptAnswer { Save, Discard, Cancel };

struct UnsavedChangesPrompt {
    std::optional<GuardedAction> asking;      // the modal is shown for this action
    std::optional<GuardedAction> after_save;  // carried out if the save under way succeeds
    // The button that has the keyboard: Enter or Space gives its answer; Tab, Shift+Tab and
    // the arrow keys move it. "保存" when the modal appears.
    PromptAnswer focused = PromptAnswer::Save;
};

// Carries `action` out at once when no edits would be lost, otherwise shows the modal for it.
// Call only while no task is busy and no modal is shown.
void request_guarded_action(AppState& state, Platform& platform, GuardedAction action);

// Whether the modal is shown or an action waits for a save: input that would act on the
// picture waits meanwhile.
bool guarded_action_pending(const AppState& state);

// Whether input that acts on the picture has to wait: work under way, the modal or an action
// waiting for a save, or a stroke not finished yet.
bool picture_input_waits(const AppState& state);

// Once per frame, after a finished task was applied: carries out the action that waited for a
// save, if that save succeeded; drops it if it failed or was cancelled.
void continue_after_save(AppState& state, Platform& platform);

// The modal itself, laid out once per frame after the panels while an action is asked about.
// Besides the pointer it takes the keyboard: Enter (or Space) answers with the focused button,
// which is outlined, Esc answers キャンセル, Tab and Shift+Tab (and the arrow keys) move the
// focus.
void show_unsaved_changes_prompt(AppState& state, Platform& platform);

// Keys under which the modal's buttons are noted in the widget registry ("保存" is also the
// side panel's button).
inline constexpr const char* kPromptSaveKey = "##unsaved_save";
inline constexpr const char* kPromptDiscardKey = "##unsaved_discard";
inline constexpr const char* kPromptCancelKey = "##unsaved_cancel";

}  // namespace pixveil
