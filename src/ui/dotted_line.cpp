// Dotted preview lines; see dotted_line.h.
#include "ui/dotted_line.h"

namespace pixveil {

void add_circle_outline(ImDrawList& list, Vec2f centre, float radius, float line_width,
                        ImU32 colour) {
    list.AddCircle(ImVec2(centre.x, centre.y), radius + 0.5f, colour, 0, line_width);
}

void draw_dotted_line(ImDrawList& list, Vec2f from, Vec2f to, ImU32 colour,
                      const ScreenRect& clip) {
    const float reach = kDotRadius + kDotLineWidth * 0.5f;
    for_each_dot(from, to, [&](Vec2f dot) {
        if (dot.x + reach < clip.min.x || dot.x - reach > clip.max.x ||
            dot.y + reach < clip.min.y || dot.y - reach > clip.max.y) {
            return;
        }
        add_circle_outline(list, dot, kDotRadius, kDotLineWidth, colour);
    });
}

}  // namespace pixveil
