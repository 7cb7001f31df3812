#include "shell/key_release_deferral.h"

#include <cstddef>

namespace pixveil {

bool KeyReleaseDeferral::may_pass(const KeyEvent& event) const {
    if (event.action == kRelease) {
        // While a press waits for its first frame, every release waits with it, so that frame
        // sees all the keys that were down together (Ctrl held since an earlier frame, then Z
        // pressed, Ctrl let go and Z let go, all between two frames).
        return pressed_since_frame_.empty();
    }
    if (event.action == kPress) {
        // Pressed again before a frame saw it up: that frame must see the release first, or
        // the second press would read as the key simply still being down.
        return !released_since_frame_.contains(event.key);
    }
    return true;  // a repeat changes no key's state
}

void KeyReleaseDeferral::note_passed(const KeyEvent& event) {
    if (event.action == kRelease) released_since_frame_.insert(event.key);
    if (event.action == kPress) pressed_since_frame_.insert(event.key);
}

bool KeyReleaseDeferral::pass_now(const KeyEvent& event) {
    // Behind an event already held back, everything waits, so the order stays as typed.
    if (!held_back_.empty() || !may_pass(event)) {
        held_back_.push_back(event);
        return false;
    }
    note_passed(event);
    return true;
}

std::vector<KeyEvent> KeyReleaseDeferral::take_after_frame() {
    pressed_since_frame_.clear();
    released_since_frame_.clear();
    std::vector<KeyEvent> passed;
    std::size_t taken = 0;
    while (taken < held_back_.size() && may_pass(held_back_[taken])) {
        note_passed(held_back_[taken]);
        passed.push_back(held_back_[taken]);
        ++taken;
    }
    held_back_.erase(held_back_.begin(), held_back_.begin() + std::ptrdiff_t(taken));
    return passed;
}

}  // namespace pixveil
