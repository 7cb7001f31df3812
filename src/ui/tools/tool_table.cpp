// The list of tools; see tool_table.h.
#include "ui/tools/tool_table.h"

#include <array>

namespace pixveil {

namespace {

constexpr std::array<const CanvasTool*, 3> kTools = {&kBrushTool, &kRectangleTool, &kOutlineTool};

}  // namespace

std::span<const CanvasTool* const> tool_table() {
    return kTools;
}

const CanvasTool& canvas_tool(Tool tool) {
    for (const CanvasTool* t : kTools) {
        if (t->id == tool) return *t;
    }
    return kBrushTool;  // every Tool value has a row; a value out of range draws as the brush
}

const CanvasTool* tool_in_progress(const ToolProgress& progress) {
    // Alternative k of ToolProgress (after std::monostate) belongs to row k - 1.
    if (progress.index() == 0 || progress.index() > kTools.size()) return nullptr;
    return kTools[progress.index() - 1];
}

}  // namespace pixveil
