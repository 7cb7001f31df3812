// The canvas interaction record: what the pointer did to the visible part of the picture in
// this frame, read once from the toolkit so the gesture and overlay code sees plain values.
#pragma once

#include <optional>

#include "ui/vec2f.h"

namespace pixveil {

struct CanvasInteraction {
    // A pointer button went down on the visible picture in this or an earlier frame and is
    // still held. The canvas senses drags only, so this holds from the press frame on, with no
    // movement threshold, for any button (the middle one pans the view instead, and so does the
    // left one with Space held: the canvas then reports nothing).
    bool dragged = false;
    // Clicked with the primary button. Drag-only sensing never reports clicks; the field is
    // kept so the gesture rules read as stated.
    bool clicked = false;
    // The pointer is over the visible picture.
    bool hovered = false;
    // The pointer position while the canvas is dragged or clicked; none otherwise, or when the
    // toolkit does not know where the pointer is.
    std::optional<Vec2f> interact_pointer;
    // The pointer's current position, whenever the toolkit knows it.
    std::optional<Vec2f> hover_pointer;
};

}  // namespace pixveil
