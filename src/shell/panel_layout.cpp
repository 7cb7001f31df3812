// Side panel and central panel windows, and the splitter on the side panel's inner edge.
#include "shell/panel_layout.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string_view>

#include "shell/app_state.h"
#include "shell/platform.h"
#include "ui/canvas_view.h"
#include "ui/interface_texts.h"
#include "ui/side_panel.h"
#include "ui/status_bar.h"

namespace pixveil {

namespace {

constexpr const char* kSidePanelId = "##side_panel";
constexpr const char* kCentralPanelId = "##central_panel";
constexpr const char* kStatusBarId = "##status_bar";
constexpr const char* kSplitterWindowId = "##side_panel_edge";
constexpr const char* kSplitterId = "##side_panel_edge_handle";
constexpr float kSplitterGrip = 8.0f;  // points of the edge that can be grabbed, centred on it

constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus;

// The side panel scrolls (with the wheel, and a scroll bar when it needs one) when the window
// is too short for all its controls.
constexpr ImGuiWindowFlags kSidePanelFlags =
    kPanelFlags & ~(ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);

// The height the two panels share: the window less the status bar along its bottom.
float panels_height() {
    return std::max(0.0f, ImGui::GetMainViewport()->WorkSize.y - status_bar_height());
}

// The width the panel is shown at: as stored, but never wider than the window, so its edge
// stays in reach after a drag past the window's border or when the window gets narrower.
float shown_width(const SidePanelLayout& layout) {
    const float window_width = ImGui::GetMainViewport()->WorkSize.x;
    return std::min(layout.width, std::max(kMinSidePanelWidth, window_width));
}

ImGuiID splitter_id() {
    // The handle lives in its own window; its id is that window's id stack applied to the name.
    ImGuiWindow* window = ImGui::FindWindowByName(kSplitterWindowId);
    return window ? window->GetID(kSplitterId) : 0;
}

// While the edge is held, the width follows the pointer from where the drag began. Done before
// the panels are laid out so they show the new width in the same frame.
std::optional<WorkShown> work_shown(const AppState& state) {
    if (!state.tasks.busy()) return std::nullopt;
    return WorkShown{state.tasks.label(), state.tasks.progress()};
}

// Tab from anywhere outside the side panel (the canvas, nothing) brings the keyboard to the
// panel's first control, outlined as keyboard navigation outlines it; from there the arrow keys,
// Tab, Space and Enter go on as Dear ImGui's navigation has them.
bool tab_into_side_panel() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiIO& io = ImGui::GetIO();
    if (!ImGui::IsKeyPressed(GLFW_KEY_TAB, false) || io.WantTextInput || io.KeyCtrl || io.KeyAlt ||
        ImGui::IsAnyItemActive() || g.OpenPopupStack.Size > 0) {
        return false;
    }
    return !(g.NavWindow && g.NavWindow->Name == std::string_view(kSidePanelId));
}

// Gives the keyboard to the control `label` of the current window, with its outline shown.
void focus_first_control(const char* label) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::SetFocusID(window->GetID(label), window);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

void follow_edge_drag(SidePanelLayout& layout) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiID id = splitter_id();
    if (id == 0 || ImGui::GetActiveID() != id || !io.MouseDown[0]) return;
    const float dragged = io.MousePos.x - io.MouseClickedPos[0].x;
    const float window_width = ImGui::GetMainViewport()->WorkSize.x;
    layout.width = std::clamp(layout.drag_start_width + dragged, kMinSidePanelWidth,
                              std::max(kMinSidePanelWidth, window_width));
}

void show_edge_splitter(SidePanelLayout& layout) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float edge_x = viewport->WorkPos.x + shown_width(layout);
    ImGui::SetNextWindowPos(ImVec2(edge_x - kSplitterGrip * 0.5f, viewport->WorkPos.y));
    ImGui::SetNextWindowSize(ImVec2(kSplitterGrip, panels_height()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // Without NoBringToFrontOnFocus: Dear ImGui puts windows with that flag behind all others
    // when it creates them, and the edge must lie above both panels.
    ImGui::Begin(kSplitterWindowId, nullptr,
                 (kPanelFlags & ~ImGuiWindowFlags_NoBringToFrontOnFocus) |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav);
    ImGui::PopStyleVar(3);

    const float height = std::max(1.0f, panels_height());
    ImGui::InvisibleButton(kSplitterId, ImVec2(kSplitterGrip, height));
    if (ImGui::IsItemActivated()) layout.drag_start_width = shown_width(layout);
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    if (hovered || active) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);

    const ImU32 colour = ImGui::GetColorU32(active    ? ImGuiCol_SeparatorActive
                                            : hovered ? ImGuiCol_SeparatorHovered
                                                      : ImGuiCol_Separator);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(edge_x, viewport->WorkPos.y),
                                        ImVec2(edge_x, viewport->WorkPos.y + height), colour,
                                        active || hovered ? 2.0f : 1.0f);
    ImGui::End();
}

}  // namespace

void show_side_panel(AppState& state, Platform& platform, const PerformCommand& perform) {
    SidePanelLayout& layout = state.panel;
    follow_edge_drag(layout);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(ImVec2(shown_width(layout), panels_height()));
    const bool tab_in = tab_into_side_panel();
    if (tab_in) ImGui::SetNextWindowFocus();
    ImGui::Begin(kSidePanelId, nullptr, kSidePanelFlags);
    if (tab_in) focus_first_control(text::kOpen);
    side_panel_ui({state.document, state.tools, state.view, state.keep_metadata,
                   state.file.file_name, work_shown(state), state.detection.phrase,
                   state.detection.focus_phrase_field},
                  platform.widgets, perform);
    ImGui::End();
}

void show_status_bar(AppState& state, Platform& platform, const PerformCommand& perform) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float height = status_bar_height();
    ImGui::SetNextWindowPos(
        ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + viewport->WorkSize.y - height));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, height));
    ImGui::Begin(kStatusBarId, nullptr, kPanelFlags);
    status_bar_ui({state.status_message, work_shown(state), state.detection.job.running()},
                  platform.widgets, perform);
    ImGui::End();
}

void show_central_panel(AppState& state, Platform& platform) {
    SidePanelLayout& layout = state.panel;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float side_width = shown_width(layout);
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + side_width, viewport->WorkPos.y));
    ImGui::SetNextWindowSize(
        ImVec2(std::max(0.0f, viewport->WorkSize.x - side_width), panels_height()));
    // Keyboard navigation passes over the canvas: while it has the focus, the arrow keys
    // scroll the picture.
    ImGui::Begin(kCentralPanelId, nullptr, kPanelFlags | ImGuiWindowFlags_NoNavInputs);
    const GestureReport report =
        canvas_ui({state.document, state.tools, state.view, state.gesture, state.display,
                   state.detection.suggestions, state.tasks.busy()},
                  platform.textures, platform.widgets);
    if (report.stroke_key_failure) {
        state.status_message = text::kNoRandomForSecureMosaicPrefix + *report.stroke_key_failure;
    }
    if (report.out_of_memory) state.status_message = text::kNotEnoughMemoryForStroke;
    ImGui::End();

    // Last, so the edge lies above both panels and takes the pointer first.
    show_edge_splitter(layout);
}

void give_space_to_the_canvas() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiIO& io = g.IO;
    const bool space_just_pressed =
        io.KeysDown[GLFW_KEY_SPACE] && io.KeysDownDuration[GLFW_KEY_SPACE] < 0.0f;
    if (!space_just_pressed || io.WantTextInput || g.OpenPopupStack.Size > 0) return;
    ImGuiWindow* central = ImGui::FindWindowByName(kCentralPanelId);
    if (!central || !ImGui::IsMousePosValid() || !central->Rect().Contains(io.MousePos)) return;
    if (g.NavWindow != central) ImGui::FocusWindow(central);
}

float side_panel_width(const SidePanelLayout& layout) {
    return shown_width(layout);
}

}  // namespace pixveil
