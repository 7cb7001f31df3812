// The one list of tools: the side panel's radio buttons, the gestures, the previews and the
// commits all read it. Adding a tool is a file of its own beside brush_tool.cpp, a value of
// Tool, an alternative of ToolProgress and a row here.
#pragma once

#include <span>

#include "ui/tools/canvas_tool.h"

namespace pixveil {

extern const CanvasTool kBrushTool;
extern const CanvasTool kRectangleTool;
extern const CanvasTool kOutlineTool;

// In the side panel's order, which is the order of Tool.
std::span<const CanvasTool* const> tool_table();

// The table's entry for `tool`.
const CanvasTool& canvas_tool(Tool tool);

// The tool whose progress `progress` holds; none between strokes.
const CanvasTool* tool_in_progress(const ToolProgress& progress);

}  // namespace pixveil
