// Dotted lines of the selection previews: round dots every 9 points along the line, the first
// on its start point, each drawn as a short, thick circle outline.
#pragma once

#include <imgui.h>

#include <cmath>
#include <cstdint>

#include "ui/vec2f.h"

namespace pixveil {

inline constexpr float kDotSpacing = 9.0f;
// A line shorter than this (or of NaN length) gets no dots.
inline constexpr float kShortestDottedLine = 0.5f;
// Each dot is a circle outline of this radius and line width: a solid disc of radius 3.
inline constexpr float kDotRadius = 1.5f;
inline constexpr float kDotLineWidth = 3.0f;

// Calls dot(position) for every dot of the line from `from` to `to`, in order from the start.
template <typename DotFn>
void for_each_dot(Vec2f from, Vec2f to, DotFn&& dot) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length >= kShortestDottedLine)) return;  // also rejects NaN
    const float ux = dx / length;
    const float uy = dy / length;
    // t = 9k exactly, not a running sum, so the last dot does not drift on long lines.
    for (uint32_t k = 0;; ++k) {
        const float t = kDotSpacing * float(k);
        if (!(t <= length)) break;
        dot(Vec2f{from.x + ux * t, from.y + uy * t});
    }
}

// Draws a circle outline whose stroke is centred on `radius` around `centre`. Dear ImGui's own
// AddCircle strokes half a point inside the given radius; this compensates for it.
void add_circle_outline(ImDrawList& list, Vec2f centre, float radius, float line_width,
                        ImU32 colour);

}  // namespace pixveil
