// The status bar; see status_bar.h.
#include "ui/status_bar.h"

#include <imgui.h>

#include <cmath>

#include "fileio/escaped_text.h"
#include "ui/elided_text.h"
#include "ui/interface_texts.h"

namespace pixveil {

namespace {

constexpr double kIndicatorCyclesPerSecond = 0.8;
// The progress bar's width, in font heights.
constexpr float kProgressBarEms = 10.0f;
// A tooltip wraps at this many font heights.
constexpr float kTooltipWrapEms = 35.0f;

// The work's label beside a bar: filled as far as the work has come, or, when it does not
// say, a block sliding to and fro, so the window visibly goes on while it waits.
void work_indicator(WidgetRegistry& widgets, const WorkShown& work) {
    ImGui::TextUnformatted(work.label.data(), work.label.data() + work.label.size());
    ImGui::SameLine();
    const ImVec2 size(ImGui::GetFontSize() * kProgressBarEms, ImGui::GetFrameHeight());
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

// The message on what is left of the row, shortened to it; hovered, the whole message.
void message_label(WidgetRegistry& widgets, const std::string& message, float width) {
    const std::string shown = elided_text(message, std::fmax(width, 0.0f), [](std::string_view s) {
        return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x;
    });
    ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
    widgets.note(kStatusWidgetKey);
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * kTooltipWrapEms);
        ImGui::TextUnformatted(message.c_str(), message.c_str() + message.size());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

float button_width(const char* caption) {
    return ImGui::CalcTextSize(caption).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

}  // namespace

float status_bar_height() {
    return ImGui::GetFrameHeight() + ImGui::GetStyle().WindowPadding.y * 2.0f;
}

void status_bar_ui(const StatusBarParts& parts, WidgetRegistry& widgets,
                   const PerformCommand& perform) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Texts sit on the line of the controls beside them.
    ImGui::AlignTextToFramePadding();
    bool first = true;
    if (parts.work) {
        work_indicator(widgets, *parts.work);
        first = false;
    }
    const float cancel_width = parts.detecting ? button_width(text::kCancelDetection) : 0.0f;
    if (parts.status_message) {
        if (!first) ImGui::SameLine();
        const float reserved = parts.detecting ? cancel_width + style.ItemSpacing.x : 0.0f;
        // The message's outside parts were escaped where they entered it; escaping it again
        // changes nothing of those and keeps anything missed from being drawn raw.
        message_label(widgets, escaped_text(*parts.status_message),
                      ImGui::GetContentRegionAvail().x - reserved);
        first = false;
    }
    if (parts.detecting) {
        // At the bar's right end, where it stays while messages change.
        if (!first) ImGui::SameLine();
        ImGui::SetCursorPosX(
            std::fmax(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - cancel_width));
        if (ImGui::Button(text::kCancelDetection)) perform(AppCommand::CancelDetection);
        widgets.note(text::kCancelDetection);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text::kCancelDetectionShortcut);
    }
}

}  // namespace pixveil
