// The side panel: every control of the program.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editing/document.h"
#include "ui/app_command.h"
#include "ui/tool.h"
#include "ui/view_state.h"
#include "ui/widget_registry.h"

namespace pixveil {

// Work under way, shown in the status bar with its progress.
struct WorkShown {
    std::string_view label;
    std::optional<float> progress;  // 0 to 1; none: a moving indicator
};

// What the side panel shows and changes.
struct SidePanelParts {
    Document& document;  // "Undo", "Redo"
    ToolSettings& tools;
    ViewState& view;      // the zoom
    bool& keep_metadata;  // "メタデータを残す"
    const std::optional<std::string>& file_name;
    // While work runs, undo and redo do not act: the work may be reading the picture.
    std::optional<WorkShown> work = std::nullopt;
    std::string& phrase;       // "隠す語句"
    bool& focus_phrase_field;  // the field takes the keyboard in this frame, then it is cleared
};

// Carries out a command at once, inside the control that asked for it.
using PerformCommand = std::function<void(AppCommand)>;

// Lays out the controls into the current window and acts on them at once: the tool, size and
// zoom controls and undo and redo change the parts; the file's name keeps one line, shown or
// not, so that no control moves when a picture is opened; "開く", "保存" and the buttons of the
// suggestions go to `perform`, so the rest of the panel already shows their outcome.
void side_panel_ui(const SidePanelParts& parts, WidgetRegistry& widgets,
                   const PerformCommand& perform);

// The zoom slider's format for the percentage of real pixels: "67%", and "4.5%" below 10 %.
const char* zoom_percent_format(float zoom);

// ---- Keys under which the controls without a caption of their own are noted in the widget
// registry (ui/widget_registry.h); every other control is noted under its visible text.
inline constexpr const char* kBrushSizeSliderId = "##brush_size";
inline constexpr const char* kMosaicSizeSliderId = "##mosaic_size";
inline constexpr const char* kZoomSliderId = "##zoom";
inline constexpr const char* kStatusWidgetKey = "##status_message";
inline constexpr const char* kWorkWidgetKey = "##work_in_progress";
inline constexpr const char* kPhraseFieldId = "##hide_phrase";

}  // namespace pixveil
