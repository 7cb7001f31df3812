// The brush ("筆"): a disc of mosaic at the pointer in every frame of the drag; the stroke's
// end records it in the history. The red ring shows the brush on the last dab during a
// stroke and follows the pointer between strokes.
#include <variant>

#include "editing/history.h"
#include "editing/regions.h"
#include "ui/interface_texts.h"
#include "ui/tools/tool_table.h"

namespace pixveil {

namespace {

ToolProgress begin() {
    return BrushStroke{};
}

void move(ToolProgress& progress, Document& doc, const ToolSettings& settings,
          const StrokeMosaic& mosaic, PixelPos pixel) {
    if (BrushStroke* stroke = std::get_if<BrushStroke>(&progress)) stroke->last_brush_point = pixel;
    if (mosaic.withheld) return;
    apply_brush_dab(doc, pixel, settings.brush_size, mosaic.block_size, mosaic.key);
}

void finish(ToolProgress&, Document& doc, const StrokeMosaic&) {
    push_history(doc);
}

void preview(const ToolProgress& progress, const ToolSettings& settings, const CanvasGeometry& g,
             const CanvasInteraction& interaction, CanvasPreview& out) {
    std::optional<PixelPos> centre;
    if (const BrushStroke* stroke = std::get_if<BrushStroke>(&progress)) {
        centre = stroke->last_brush_point;
    }
    if (!centre && interaction.hovered && interaction.hover_pointer) {
        centre = screen_to_pixel(g, *interaction.hover_pointer);
    }
    if (!centre) return;
    out.ring = BrushRing{pixel_to_screen(g, *centre), float(settings.brush_size) * g.scale};
}

}  // namespace

const CanvasTool kBrushTool{Tool::Brush, text::kBrush, begin, move, finish, preview};

}  // namespace pixveil
