// What a tool is to the canvas: its label in the side panel and its four steps. `begin` starts
// the tool's progress when a stroke starts, `move` takes the pointer's pixel in every frame of
// the stroke, `finish` commits in the first frame after it, `preview` draws what is under way
// (or, between strokes, what a stroke would do). The tools are listed in tool_table.h.
#pragma once

#include "editing/document.h"
#include "ui/canvas_geometry.h"
#include "ui/canvas_interaction.h"
#include "ui/canvas_preview.h"
#include "ui/tool.h"
#include "ui/tools/gesture.h"

namespace pixveil {

// How the stroke's mosaic is written: the block size and, under "復元防止", the stroke's key.
struct StrokeMosaic {
    uint32_t block_size = 12;
    const StrokeKey* key = nullptr;  // none: the plain mosaic
    // Protection was asked for but no key could be had: nothing may be written, since a plain
    // mosaic in its place could be undone by guessing.
    bool withheld = false;
};

struct CanvasTool {
    Tool id;
    const char* label;  // the side panel's radio button
    ToolProgress (*begin)();
    // `pointer` is the pointer's screen position; the tool maps it to a pixel (the brush's
    // centre) or a grid point (a corner or outline point) with `geometry`.
    void (*move)(ToolProgress& progress, Document& doc, const ToolSettings& settings,
                 const StrokeMosaic& mosaic, const CanvasGeometry& geometry, Vec2f pointer);
    void (*finish)(ToolProgress& progress, Document& doc, const StrokeMosaic& mosaic);
    void (*preview)(const ToolProgress& progress, const ToolSettings& settings,
                    const CanvasGeometry& geometry, const CanvasInteraction& interaction,
                    CanvasPreview& out);
};

}  // namespace pixveil
