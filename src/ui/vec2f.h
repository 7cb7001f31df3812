// A screen-space vector in points (Dear ImGui's logical units).
#pragma once

namespace pixveil {

struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Vec2f&) const = default;
};

}  // namespace pixveil
