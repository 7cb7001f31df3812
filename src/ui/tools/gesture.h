// The gesture in progress on the canvas: whether a stroke is under way, and the state of the
// tool that began it, one value of the variant per tool.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "editing/pixel_geometry.h"
#include "editing/secure_mosaic.h"

namespace pixveil {

// A brush stroke: mosaic is applied at every frame of the drag.
struct BrushStroke {
    std::optional<PixelPos> last_brush_point;  // the latest dab; the ring is drawn there
};

// A rectangle drag: the corners so far; committed on release.
struct RectangleDrag {
    std::optional<PixelPos> rect_start;  // where the drag started
    std::optional<PixelPos> rect_end;    // under the pointer at the latest frame of the drag
};

// A free-form outline: its points in drawing order, no two consecutive ones equal; committed on
// release.
struct OutlineDrawing {
    std::vector<PixelPos> free_select_points;
};

// No alternative but std::monostate between strokes. The order follows the Tool enumeration.
using ToolProgress = std::variant<std::monostate, BrushStroke, RectangleDrag, OutlineDrawing>;

struct Gesture {
    // A click or drag on the picture was under way in the previous frame; its end commits.
    bool stroke_active = false;
    ToolProgress progress;
    // The secret of the stroke in progress while it writes protected blocks; absent between
    // strokes, so every stroke draws a key of its own.
    std::optional<StrokeKey> stroke_key;
};

}  // namespace pixveil
