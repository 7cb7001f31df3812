// The canvas: the central panel's contents.
#pragma once

#include "editing/document.h"
#include "ui/canvas_gestures.h"
#include "ui/display_texture.h"
#include "ui/texture_store.h"
#include "ui/tool.h"
#include "ui/tools/gesture.h"
#include "ui/view_state.h"
#include "ui/widget_registry.h"

namespace pixveil {

// What the canvas reads and changes.
struct CanvasParts {
    Document& document;
    const ToolSettings& tools;
    ViewState& view;
    Gesture& gesture;
    DisplayTexture& display;
    // While work runs (it may be reading the picture) the pointer paints nothing: the view
    // still scrolls and zooms, but no stroke begins.
    bool picture_locked = false;
};

// The central panel's contents: the placeholder without a picture, the view otherwise.
GestureReport canvas_ui(const CanvasParts& parts, TextureStore& textures, WidgetRegistry& widgets);

// The fitted, zoomed, scrolled view of the picture with its scroll bars, gestures and overlays.
GestureReport layout_canvas_view(const CanvasParts& parts, TextureStore& textures,
                                 WidgetRegistry& widgets);

// The label shown while no picture is open.
void show_no_image_placeholder(WidgetRegistry& widgets);

}  // namespace pixveil
