#include "shell/key_release_deferral.h"

#include <algorithm>

namespace pixveil {

bool KeyReleaseDeferral::pass_now(const KeyEvent& event) {
    if (event.action != kRelease) {
        // Pressed again before its release was delivered: the key is simply still down.
        std::erase_if(held_back_, [&](const KeyEvent& held) { return held.key == event.key; });
        pressed_since_frame_.insert(event.key);
        return true;
    }
    // While a press waits for its first frame, every release waits with it, so that frame sees
    // all the keys that were down together (Ctrl held since an earlier frame, then Z pressed,
    // Ctrl let go and Z let go, all between two frames).
    if (!pressed_since_frame_.empty() || !held_back_.empty()) {
        held_back_.push_back(event);
        return false;
    }
    return true;
}

std::vector<KeyEvent> KeyReleaseDeferral::take_after_frame() {
    pressed_since_frame_.clear();
    std::vector<KeyEvent> released;
    released.swap(held_back_);
    return released;
}

}  // namespace pixveil
