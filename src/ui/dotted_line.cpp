// Dotted preview lines; see dotted_line.h.
#include "ui/dotted_line.h"

namespace pixveil {

void add_circle_outline(ImDrawList& list, Vec2f centre, float radius, float line_width,
                        ImU32 colour) {
    list.AddCircle(ImVec2(centre.x, centre.y), radius + 0.5f, colour, 0, line_width);
}

}  // namespace pixveil
