/*
 * Turns simulated input into calls of frame_update, with one Dear ImGui context per object. The
 * setters write straight into ImGuiIO, except for the wheel, which waits in two members until
 * platform.begin_frame hands it over and starts the frame. Clicks, drags and key presses are input
 * changes with run_frame between them, because Dear ImGui notices a press or release by comparing
 * one frame with the next.
 */
#include "headless_frame.h"

#include <GLFW/glfw3.h>

#include <utility>

#include "shell/frame_update.h"
#include "ui/widget_registry.h"

namespace pixveil::test {

namespace {
constexpr int kMaxChainedWork = 8;
}  // namespace

HeadlessFrame::HeadlessFrame(float width, float height)
    : platform{textures, dialogs, fonts, {}, false, false} {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    // The lambda captures `this`, so it is valid only while this object stays where it is.
    platform.begin_frame = [this] {
        ImGuiIO& frame_io = ImGui::GetIO();
        // NewFrame needs a built font atlas; the id is a dummy, as no GPU texture stands behind
        // it.
        if (!frame_io.Fonts->IsBuilt()) {
            unsigned char* pixels = nullptr;
            int w = 0, h = 0;
            frame_io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
            frame_io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t(-1)));
        }
        frame_io.MouseWheel = wheel_y_;
        frame_io.MouseWheelH = wheel_x_;
        // Cleared once handed over, so follow-up frames do not scroll again.
        wheel_x_ = wheel_y_ = 0;
        ImGui::NewFrame();
    };
}

HeadlessFrame::~HeadlessFrame() {
    // The texture handle releases through `textures`, which outlives nothing after this.
    state.display.display_texture.reset();
    ImGui::DestroyContext(context_);
}

void HeadlessFrame::set_display_size(float width, float height) {
    ImGui::GetIO().DisplaySize = ImVec2(width, height);
}

void HeadlessFrame::move_mouse(float x, float y) {
    ImGui::GetIO().MousePos = ImVec2(x, y);
}

void HeadlessFrame::set_button(int button, bool down) {
    ImGui::GetIO().MouseDown[button] = down;
}

void HeadlessFrame::scroll(float dx, float dy) {
    wheel_x_ = dx;
    wheel_y_ = dy;
}

void HeadlessFrame::run_frame() {
    ImGui::SetCurrentContext(context_);
    platform.repaint_requested = false;
    // With finish_work set, up to 8 more frames can follow this one, each after waiting for the
    // running work.
    frame_update(state, platform);
    // Applying one outcome may start the next work (a save, then the open it made way for).
    for (int i = 0; finish_work && state.tasks.busy() && i < kMaxChainedWork; ++i) {
        state.tasks.wait();
        platform.repaint_requested = false;
        frame_update(state, platform);
    }
}

void HeadlessFrame::press_ctrl(int key) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[key] = true;
    run_frame();
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    // This frame shows the release, so that pressing the same key again counts as a new press.
    run_frame();
}

void HeadlessFrame::click(float x, float y, int button) {
    move_mouse(x, y);
    run_frame();
    set_button(button, true);
    run_frame();
    set_button(button, false);
    run_frame();
}

bool HeadlessFrame::click_widget(std::string_view label) {
    auto rect = platform.widgets.find(label);
    if (!rect) return false;
    click(rect->center_x(), rect->center_y());
    return true;
}

void HeadlessFrame::drag(ImVec2 from, ImVec2 to, int steps, int button) {
    move_mouse(from.x, from.y);
    run_frame();
    set_button(button, true);
    run_frame();
    for (int i = 1; i <= steps; ++i) {
        // With 4 steps from x = 0 to x = 100 the frames see 25, 50, 75 and 100; the last step
        // lands exactly on `to`.
        float t = float(i) / float(steps);
        move_mouse(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
        run_frame();
    }
    set_button(button, false);
    run_frame();
}

void HeadlessFrame::enable_keyboard_navigation() {
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // KeysDown is indexed by GLFW codes here, so without these entries Dear ImGui could not tell
    // which one is Tab or an arrow.
    for (const auto& [key, glfw_key] : {std::pair{ImGuiKey_Tab, GLFW_KEY_TAB},
                                        {ImGuiKey_Space, GLFW_KEY_SPACE},
                                        {ImGuiKey_Enter, GLFW_KEY_ENTER},
                                        {ImGuiKey_Escape, GLFW_KEY_ESCAPE},
                                        {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
                                        {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},
                                        {ImGuiKey_UpArrow, GLFW_KEY_UP},
                                        {ImGuiKey_DownArrow, GLFW_KEY_DOWN}})
        io.KeyMap[key] = glfw_key;
}

}  // namespace pixveil::test
