// Keeps short key presses visible for one frame. Dear ImGui 1.86 reads the keyboard as a set
// of keys held down at the start of each frame, so a key pressed and released between two
// frames (a quick Ctrl+Z on a slow frame, or a scripted key stroke) would never be seen. The
// shell routes key events through this: while a key press waits for the next frame, every key
// release is held back and delivered, in order, after that frame.
#pragma once

#include <set>
#include <vector>

namespace pixveil {

struct KeyEvent {
    int key = 0;
    int scancode = 0;
    int action = 0;  // 0 release, 1 press, 2 repeat (GLFW's values)
    int mods = 0;
};

class KeyReleaseDeferral {
  public:
    static constexpr int kRelease = 0;

    // Whether `event` is to be handed to the toolkit now; a held-back release is kept.
    bool pass_now(const KeyEvent& event);

    // Call after each frame: the held-back releases, in the order they came, to hand to the
    // toolkit now that a frame has seen their presses.
    std::vector<KeyEvent> take_after_frame();

  private:
    std::set<int> pressed_since_frame_;
    std::vector<KeyEvent> held_back_;
};

}  // namespace pixveil
