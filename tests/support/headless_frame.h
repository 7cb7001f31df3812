// Runs the program's real frame code in a Dear ImGui context with no window and no GPU:
// input is simulated, textures go to a recording store, dialogs and fonts are stand-ins.
#pragma once

#include <imgui.h>

#include <string_view>

#include "fake_font_source.h"
#include "recording_texture_store.h"
#include "scripted_file_dialog.h"
#include "shell/app_state.h"
#include "shell/platform.h"

namespace pixveil::test {

class HeadlessFrame {
  public:
    explicit HeadlessFrame(float width = 1600, float height = 1000);
    ~HeadlessFrame();
    HeadlessFrame(const HeadlessFrame&) = delete;
    HeadlessFrame& operator=(const HeadlessFrame&) = delete;

    RecordingTextureStore textures;
    ScriptedFileDialog dialogs;
    FakeFontSource fonts;
    Platform platform;
    AppState state;

    // Input for the next frames; it stays as set until changed.
    void set_display_size(float width, float height);
    void move_mouse(float x, float y);
    void set_button(int button, bool down);
    // Wheel delta for the next frame only (in Dear ImGui's wheel units).
    void scroll(float dx, float dy);

    // One frame of frame_update with the current input. Work the frame started (an open, a
    // save) runs inline; when finish_work is set, as it is by default, frames follow at once
    // until the work's outcome is applied, so a test sees the state as it is once the work is
    // over. Tests of the frames in between clear it.
    void run_frame();
    bool finish_work = true;
    void run_frames(int n) {
        for (int i = 0; i < n; ++i)
            run_frame();
    }

    // Moves there, presses in one frame and releases in the next.
    void click(float x, float y, int button = 0);
    // Clicks the centre of the control labelled `label` in the last frame; false if none.
    bool click_widget(std::string_view label);
    // Press at `from`, move to each point one frame at a time, release at the last one.
    void drag(ImVec2 from, ImVec2 to, int steps = 4, int button = 0);
    // Holds Ctrl and `key` (a GLFW key code) down for one frame and lets both go in the next.
    void press_ctrl(int key);
    // Keyboard navigation as the window shell sets it, with the keys (Tab, Space, Enter,
    // Escape, the arrows) mapped to the GLFW key codes its backend maps them to.
    void enable_keyboard_navigation();

    ImDrawData* draw_data() const { return ImGui::GetDrawData(); }
    ImGuiContext* context() const { return context_; }

  private:
    ImGuiContext* context_ = nullptr;
    float wheel_x_ = 0, wheel_y_ = 0;
};

}  // namespace pixveil::test
