// Keeps short key presses visible for one frame. Dear ImGui 1.86 reads the keyboard as a set
// of keys held down at the start of each frame, so a key pressed and released between two
// frames (a quick Ctrl+Z on a slow frame, or a scripted key stroke) would never be seen, and a
// key released and pressed again between two frames would look as if it had been held. The
// shell routes key events through this: while a key press waits for the next frame, every key
// release is held back; while a key's release waits for the next frame, a new press of that
// key is held back; and whatever is held back is delivered, in order, after the frame, as far
// as those same rules allow.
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
    static constexpr int kPress = 1;

    // Whether `event` is to be handed to the toolkit now; a held-back event is kept.
    bool pass_now(const KeyEvent& event);

    // Call after each frame: the held-back events that may now go to the toolkit, in the order
    // they came. The rest stay held for the frames after (see `holds_events`).
    std::vector<KeyEvent> take_after_frame();

    // Whether events still wait for a later frame: the loop must draw one.
    bool holds_events() const { return !held_back_.empty(); }

  private:
    bool may_pass(const KeyEvent& event) const;
    void note_passed(const KeyEvent& event);

    std::set<int> pressed_since_frame_;
    std::set<int> released_since_frame_;
    std::vector<KeyEvent> held_back_;
};

}  // namespace pixveil
