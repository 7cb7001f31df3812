// The brush ("筆"): a disc of mosaic at the pointer in every frame of the drag; the stroke's
// end records it in the history. The red ring shows the brush on the last dab during a
// stroke and follows the pointer between strokes.
#include <variant>

#include "editing/brush_path.h"
#include "editing/history.h"
#include "editing/regions.h"
#include "ui/interface_texts.h"
#include "ui/tools/tool_table.h"

namespace pixveil {

namespace {

ToolProgress begin() {
    return BrushStroke{};
}

// The brush is centred on the pixel under the pointer. After the stroke's first dab the path
// from the previous dab is covered too, so a quick swipe leaves no gaps between the frames'
// dabs.
void move(ToolProgress& progress, Document& doc, const ToolSettings& settings,
          const StrokeMosaic& mosaic, const CanvasGeometry& geometry, Vec2f pointer) {
    const PixelPos pixel = screen_to_pixel(geometry, pointer);
    BrushStroke* stroke = std::get_if<BrushStroke>(&progress);
    const std::optional<PixelPos> previous = stroke ? stroke->last_brush_point : std::nullopt;
    if (mosaic.withheld) {
        if (stroke) stroke->last_brush_point = pixel;
        return;
    }
    if (previous) {
        apply_brush_segment(doc, *previous, pixel, settings.brush_size, mosaic.block_size,
                            mosaic.key);
    } else {
        apply_brush_dab(doc, pixel, settings.brush_size, mosaic.block_size, mosaic.key);
    }
    // Only after the step was written: one that ran out of memory (and threw, leaving the layer
    // as it was) is covered by the next frame's segment from the last dab that was written.
    if (stroke) stroke->last_brush_point = pixel;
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
