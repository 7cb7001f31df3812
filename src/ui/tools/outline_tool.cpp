// The free-form outline ("自由選択"): the pointer's pixels in drawing order; the release
// mosaics the inside of the closed outline. A dotted red outline, always shown closed, shows it
// while drawing.
#include <variant>
#include <vector>

#include "editing/history.h"
#include "editing/regions.h"
#include "ui/dotted_line.h"
#include "ui/interface_texts.h"
#include "ui/tools/tool_table.h"

namespace pixveil {

namespace {

ToolProgress begin() {
    return OutlineDrawing{};
}

// The points are grid points, so an outline drawn to or beyond the right or bottom edge
// covers the picture's last column or row.
void move(ToolProgress& progress, Document&, const ToolSettings&, const StrokeMosaic&,
          const CanvasGeometry& geometry, Vec2f pointer) {
    OutlineDrawing* drawing = std::get_if<OutlineDrawing>(&progress);
    if (!drawing) return;
    const PixelPos point = screen_to_grid_point(geometry, pointer);
    // A pointer held still adds nothing; a return to an earlier point is recorded.
    std::vector<PixelPos>& points = drawing->free_select_points;
    if (points.empty() || points.back() != point) points.push_back(point);
}

void finish(ToolProgress& progress, Document& doc, const StrokeMosaic& mosaic) {
    const OutlineDrawing* drawing = std::get_if<OutlineDrawing>(&progress);
    if (drawing && !mosaic.withheld) {
        mosaic_outline(doc, drawing->free_select_points, mosaic.block_size, mosaic.key);
    }
    push_history(doc);
}

void preview(const ToolProgress& progress, const ToolSettings&, const CanvasGeometry& g,
             const CanvasInteraction&, CanvasPreview& out) {
    const OutlineDrawing* drawing = std::get_if<OutlineDrawing>(&progress);
    if (!drawing || drawing->free_select_points.size() < 2) return;
    std::vector<Vec2f> screen;
    screen.reserve(drawing->free_select_points.size());
    for (const PixelPos& p : drawing->free_select_points)
        screen.push_back(pixel_to_screen(g, p));
    // Always shown closed: the last segment leads back to the first point.
    for (size_t k = 0; k < screen.size(); ++k) {
        for_each_dot(screen[k], screen[(k + 1) % screen.size()],
                     [&](Vec2f dot) { out.dots.push_back(dot); });
    }
}

}  // namespace

const CanvasTool kOutlineTool{Tool::FreeSelect, text::kFreeSelect, begin, move, finish, preview};

}  // namespace pixveil
