// The rule for asking for another frame without input, in one place: a frame that changed the
// layers or the view (an open, an edit, an undo, a scroll) is followed by one more, since a
// gesture's change is uploaded at the start of the next frame and a new picture must not wait
// for input to show; and every frame of a stroke is, since its end is committed in the first
// frame after the release.
#pragma once

#include <cstdint>

#include "shell/app_state.h"

namespace pixveil {

class RepaintWatch {
  public:
    // Notes what the frame about to run starts from.
    explicit RepaintWatch(const AppState& state) : before_(state) {}

    // Whether the frame that ran since asks for the next one.
    bool needs_repaint(const AppState& state) const {
        return !(Shown(state) == before_) || state.gesture.stroke_active;
    }

  private:
    struct Shown {
        uint64_t edit_generation;
        uint64_t picture_serial;
        Vec2f scroll_offset;

        explicit Shown(const AppState& state)
            : edit_generation(state.document.edit_generation),
              picture_serial(state.document.picture_serial),
              scroll_offset(state.view.scroll_offset) {}
        bool operator==(const Shown&) const = default;
    };
    Shown before_;
};

}  // namespace pixveil
