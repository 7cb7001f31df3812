// The shapes of one frame's tool preview over the picture, in screen points: the dots of the
// dotted lines and the brush ring. The tools compute them; canvas_overlays draws them.
#pragma once

#include <optional>
#include <vector>

#include "ui/vec2f.h"

namespace pixveil {

struct BrushRing {
    Vec2f centre;
    float radius = 0;
};

struct CanvasPreview {
    std::vector<Vec2f> dots;  // in drawing order
    std::optional<BrushRing> ring;
};

}  // namespace pixveil
