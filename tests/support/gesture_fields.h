// The gesture's fields as the tests read them: the progress of whichever tool holds it, and
// nothing (or no points) when another tool or none does.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "ui/tools/gesture.h"

namespace pixveil::test {

inline std::optional<PixelPos> rect_start(const Gesture& g) {
    const RectangleDrag* drag = std::get_if<RectangleDrag>(&g.progress);
    return drag ? drag->rect_start : std::nullopt;
}
inline std::optional<PixelPos> rect_end(const Gesture& g) {
    const RectangleDrag* drag = std::get_if<RectangleDrag>(&g.progress);
    return drag ? drag->rect_end : std::nullopt;
}
inline std::optional<PixelPos> last_brush_point(const Gesture& g) {
    const BrushStroke* stroke = std::get_if<BrushStroke>(&g.progress);
    return stroke ? stroke->last_brush_point : std::nullopt;
}
inline std::vector<PixelPos> free_select_points(const Gesture& g) {
    const OutlineDrawing* drawing = std::get_if<OutlineDrawing>(&g.progress);
    return drawing ? drawing->free_select_points : std::vector<PixelPos>{};
}

}  // namespace pixveil::test
