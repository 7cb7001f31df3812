// The rectangle ("選択範囲"): the drag's first and latest pixel are two grid corners; the
// release mosaics the rectangle between them. A dotted red rectangle shows it while dragging.
#include <algorithm>
#include <variant>

#include "editing/history.h"
#include "editing/regions.h"
#include "ui/dotted_line.h"
#include "ui/interface_texts.h"
#include "ui/tools/tool_table.h"

namespace pixveil {

namespace {

ToolProgress begin() {
    return RectangleDrag{};
}

// The corners are grid points, so that a drag to or beyond the right or bottom edge reaches W
// or H and the rectangle covers the picture's last column or row.
void move(ToolProgress& progress, Document&, const ToolSettings&, const StrokeMosaic&,
          const CanvasGeometry& geometry, Vec2f pointer) {
    RectangleDrag* drag = std::get_if<RectangleDrag>(&progress);
    if (!drag) return;
    const PixelPos corner = screen_to_grid_point(geometry, pointer);
    if (!drag->rect_start) drag->rect_start = corner;
    drag->rect_end = corner;
}

void finish(ToolProgress& progress, Document& doc, const StrokeMosaic& mosaic) {
    const RectangleDrag* drag = std::get_if<RectangleDrag>(&progress);
    if (drag && drag->rect_start && drag->rect_end && !mosaic.withheld) {
        mosaic_rectangle(doc, *drag->rect_start, *drag->rect_end, mosaic.block_size, mosaic.key);
    }
    push_history(doc);
}

void preview(const ToolProgress& progress, const ToolSettings&, const CanvasGeometry& g,
             const CanvasInteraction&, CanvasPreview& out) {
    const RectangleDrag* drag = std::get_if<RectangleDrag>(&progress);
    if (!drag || !drag->rect_start || !drag->rect_end) return;
    const Vec2f a = pixel_to_screen(g, *drag->rect_start);
    const Vec2f b = pixel_to_screen(g, *drag->rect_end);
    const Vec2f top_left{std::min(a.x, b.x), std::min(a.y, b.y)};
    const Vec2f bottom_right{std::max(a.x, b.x), std::max(a.y, b.y)};
    const Vec2f top_right{bottom_right.x, top_left.y};
    const Vec2f bottom_left{top_left.x, bottom_right.y};
    const auto add = [&](Vec2f from, Vec2f to) {
        for_each_dot(from, to, [&](Vec2f dot) { out.dots.push_back(dot); });
    };
    add(top_left, top_right);
    add(top_right, bottom_right);
    add(bottom_right, bottom_left);
    add(bottom_left, top_left);
}

}  // namespace

const CanvasTool kRectangleTool{Tool::RectSelect, text::kRectSelect, begin, move, finish, preview};

}  // namespace pixveil
