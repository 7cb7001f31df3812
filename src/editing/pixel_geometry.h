// Pixel positions and half-open pixel rectangles in image coordinates.
#pragma once

#include <algorithm>
#include <cstdint>

namespace pixveil {

// Image pixel indices; (0, 0) is the top-left pixel, x to the right, y downward.
struct PixelPos {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PixelPos&) const = default;
};

// The half-open rectangle [x0, x1) x [y0, y1). Empty when x1 <= x0 or y1 <= y0.
struct PixelRect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int32_t width() const { return empty() ? 0 : x1 - x0; }
    int32_t height() const { return empty() ? 0 : y1 - y0; }
    bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding both; an empty side is ignored.
inline PixelRect united(const PixelRect& a, const PixelRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

inline PixelRect intersected(const PixelRect& a, const PixelRect& b) {
    PixelRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                std::min(a.y1, b.y1)};
    return r.empty() ? PixelRect{} : r;
}

}  // namespace pixveil
