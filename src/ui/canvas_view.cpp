// The canvas: the central panel's contents. Without a picture it shows a label; with one it
// lays out the fitted or zoomed and scrolled view, paints the visible part of the display
// texture, runs the scroll bars, and hands the frame's geometry to the gestures and overlays.
#include "ui/canvas_view.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "ui/canvas_claim.h"
#include "ui/canvas_geometry.h"
#include "ui/canvas_gestures.h"
#include "ui/canvas_interaction.h"
#include "ui/canvas_overlays.h"
#include "ui/interface_texts.h"
#include "ui/scroll_bars.h"
#include "ui/suggestion_marks.h"
#include "ui/view_zoom.h"
#include "ui/widget_registry.h"

namespace pixveil {

namespace {

// Dear ImGui reports the wheel in notches (GLFW gives 1.0 per notch, touchpads fractions of
// it); the view scrolls this many points per notch, a usual line-scroll step of desktop
// toolkits.
constexpr float kWheelPointsPerNotch = 50.0f;

constexpr const char* kCanvasId = "##canvas";
// The arrow keys scroll by one notch of the wheel.
constexpr float kArrowKeyPoints = kWheelPointsPerNotch;

// This frame's wheel movement in points, as added to the scroll offset. Dear ImGui reports a
// notch turned away from the user as a positive vertical wheel and a push to the left as a
// positive horizontal one; as in every desktop program, a notch towards the user moves the view
// down the picture (the picture moves up), so the offset takes the wheel with its sign turned.
// With Shift held the vertical wheel scrolls horizontally (towards the user: to the right), as
// in Dear ImGui's own windows.
Vec2f wheel_delta(const ImGuiIO& io) {
    if (io.KeyShift) return {-(io.MouseWheelH + io.MouseWheel) * kWheelPointsPerNotch, 0.0f};
    return {-io.MouseWheelH * kWheelPointsPerNotch, -io.MouseWheel * kWheelPointsPerNotch};
}

// Paints every tile of the display texture that shows in the visible part, each with the
// texture coordinates of its own rectangle. An untiled picture is one textured rectangle. A
// reduced texture is laid out in its own pixels: the picture is reduction times fewer of them
// across (the last of a row or column may stand for fewer pixels of the picture).
void paint_visible_part(const TextureHandle& texture, TextureStore& textures,
                        const CanvasGeometry& geometry) {
    ImDrawList& list = *ImGui::GetWindowDrawList();
    CanvasGeometry texels = geometry;
    texels.image_width = geometry.image_width / float(texture.reduction());
    texels.image_height = geometry.image_height / float(texture.reduction());
    for (const TextureTile& tile : texture.tiles()) {
        if (tile.id == 0) continue;  // a tile the store could not make shows nothing
        const std::optional<TexturedQuad> quad = visible_tile_quad(texels, tile);
        if (!quad) continue;
        list.AddImage(
            textures.imgui_texture_id(tile.id), ImVec2(quad->screen.min.x, quad->screen.min.y),
            ImVec2(quad->screen.max.x, quad->screen.max.y), ImVec2(quad->uv_min.x, quad->uv_min.y),
            ImVec2(quad->uv_max.x, quad->uv_max.y), IM_COL32(255, 255, 255, 255));
    }
}

bool view_contains(const ScreenRect& view, Vec2f p) {
    return p.x >= view.min.x && p.x < view.max.x && p.y >= view.min.y && p.y < view.max.y;
}

// Space held for panning: not while a text field or a control takes the keyboard.
bool space_held_for_panning() {
    return ImGui::IsKeyDown(GLFW_KEY_SPACE) && !ImGui::GetIO().WantTextInput &&
           !ImGui::IsAnyItemActive();
}

// Panning, as in every image editor: the middle button, or the left one with Space held,
// pressed over the view drags the picture with the pointer until it is released, in any tool.
// Returns whether the view is being panned in this frame.
bool follow_pan(ViewState& view_state, const ScreenRect& view) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool pointer_here = ImGui::IsMousePosValid() && ImGui::IsWindowHovered() &&
                              view_contains(view, {io.MousePos.x, io.MousePos.y});
    bool started = false;
    if (!view_state.pan_button && pointer_here) {
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Middle)) {
            view_state.pan_button = ImGuiMouseButton_Middle;
        } else if (space_held_for_panning() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            view_state.pan_button = ImGuiMouseButton_Left;
        }
        started = view_state.pan_button.has_value();
    }
    // From the press on: a movement that came with the press, before it, moves nothing; one
    // that came with the release still does.
    if (view_state.pan_button && !started) {
        view_state.scroll_offset.x -= io.MouseDelta.x;
        view_state.scroll_offset.y -= io.MouseDelta.y;
    }
    if (view_state.pan_button && !ImGui::IsMouseDown(*view_state.pan_button)) {
        view_state.pan_button.reset();
    }
    if (view_state.pan_button || (pointer_here && space_held_for_panning())) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return view_state.pan_button.has_value();
}

// The arrow keys scroll the view while no control has the keyboard: no text is typed and the
// focused window (if any) is one that keyboard navigation passes over, as the canvas's is.
Vec2f arrow_key_delta() {
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiWindow* focused = ImGui::GetCurrentContext()->NavWindow;
    if (io.WantTextInput || ImGui::IsAnyItemActive() || io.KeyCtrl || io.KeyAlt) return {};
    if (focused && !(focused->Flags & ImGuiWindowFlags_NoNavInputs)) return {};
    Vec2f delta;
    if (ImGui::IsKeyPressed(GLFW_KEY_LEFT)) delta.x -= kArrowKeyPoints;
    if (ImGui::IsKeyPressed(GLFW_KEY_RIGHT)) delta.x += kArrowKeyPoints;
    if (ImGui::IsKeyPressed(GLFW_KEY_UP)) delta.y -= kArrowKeyPoints;
    if (ImGui::IsKeyPressed(GLFW_KEY_DOWN)) delta.y += kArrowKeyPoints;
    return delta;
}

CanvasInteraction read_interaction(const ClaimedArea& area) {
    const ImGuiIO& io = ImGui::GetIO();
    CanvasInteraction interaction;
    interaction.dragged = area.dragged;
    interaction.clicked = area.clicked_primary;
    interaction.hovered = area.hovered;
    if (ImGui::IsMousePosValid()) {
        const Vec2f pointer{io.MousePos.x, io.MousePos.y};
        interaction.hover_pointer = pointer;
        if (interaction.dragged || interaction.clicked) interaction.interact_pointer = pointer;
    }
    return interaction;
}

}  // namespace

GestureReport canvas_ui(const CanvasParts& parts, TextureStore& textures, WidgetRegistry& widgets) {
    if (!parts.document.source_image) {
        const ImVec2 size = ImGui::GetContentRegionAvail();
        parts.view.canvas_size = {size.x, size.y};  // what a picture opened next is fitted to
        show_no_image_placeholder(widgets);
        return {};
    }
    return layout_canvas_view(parts, textures, widgets);
}

void show_no_image_placeholder(WidgetRegistry& widgets) {
    ImGui::TextUnformatted(text::kNoImage);
    widgets.note(text::kNoImage);
}

GestureReport layout_canvas_view(const CanvasParts& parts, TextureStore& textures,
                                 WidgetRegistry& widgets) {
    Document& doc = parts.document;
    ViewState& view_state = parts.view;
    const ImGuiIO& io = ImGui::GetIO();
    const float image_width = float(doc.source_image->width);
    const float image_height = float(doc.source_image->height);
    const float pixels_per_point =
        io.DisplayFramebufferScale.x > 0.0f ? io.DisplayFramebufferScale.x : 1.0f;

    // ---- The view: all the space the panel has left
    const ImVec2 view_min = ImGui::GetCursorScreenPos();
    const ImVec2 view_size = ImGui::GetContentRegionAvail();
    const ScreenRect view{{view_min.x, view_min.y},
                          {view_min.x + view_size.x, view_min.y + view_size.y}};
    view_state.canvas_size = {view_size.x, view_size.y};

    // ---- The fit to this view; the zoom follows it until the user zooms
    view_state.fit_zoom =
        fit_zoom(image_width, image_height, view_size.x, view_size.y, pixels_per_point);
    // Ctrl+wheel over the view zooms about the pointer instead of scrolling.
    const bool wheel_zooms = io.KeyCtrl && io.MouseWheel != 0.0f && ImGui::IsMousePosValid() &&
                             ImGui::IsWindowHovered() &&
                             view_contains(view, {io.MousePos.x, io.MousePos.y});
    if (wheel_zooms) zoom_by_wheel(view_state, io.MouseWheel, {io.MousePos.x, io.MousePos.y});
    view_state.zoom = view_state.fitted ? view_state.fit_zoom
                                        : clamped_zoom(view_state.zoom, view_state.fit_zoom);

    // ---- Scale; the texture; the displayed size
    const float scale = view_state.zoom / pixels_per_point;
    refresh_display_texture(
        parts.display, doc, textures,
        display_reduction(doc.source_image->width, doc.source_image->height, view_state.zoom));
    const DisplayedSize displayed = displayed_size(image_width, image_height, scale);

    // ---- A zoom change keeps the anchor's picture point in place (clamped below with the rest)
    if (std::fabs(view_state.zoom - view_state.last_zoom) > kZoomChangeThreshold) {
        const Vec2f anchor = view_state.zoom_anchor.value_or(
            Vec2f{view_min.x + view_size.x * 0.5f, view_min.y + view_size.y * 0.5f});
        view_state.scroll_offset =
            anchored_offset(view_state.scroll_offset, {view_min.x, view_min.y}, anchor,
                            view_state.last_zoom / pixels_per_point, scale);
        view_state.last_zoom = view_state.zoom;
    }
    view_state.zoom_anchor.reset();

    const InnerSize inner = inner_size(view_size.x, view_size.y, displayed);

    // ---- The wheel without Ctrl, added to the offset while the pointer is over the canvas's
    // panel (over the side panel it scrolls that panel)
    if (!wheel_zooms && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
        const Vec2f wheel = wheel_delta(io);
        view_state.scroll_offset.x += wheel.x;
        view_state.scroll_offset.y += wheel.y;
    }
    const Vec2f arrows = arrow_key_delta();
    view_state.scroll_offset.x += arrows.x;
    view_state.scroll_offset.y += arrows.y;
    // ---- Panning with the middle button or Space + left; no stroke begins meanwhile
    const bool panning = follow_pan(view_state, view);

    view_state.scroll_offset = clamped_offset(view_state.scroll_offset, displayed, inner);
    const CanvasGeometry geometry = make_canvas_geometry(
        image_width, image_height, scale, displayed, view, inner, view_state.scroll_offset);

    // ---- Paint, claim the canvas, the scroll bars (vertical first)
    if (!geometry.visible.empty() && parts.display.display_texture) {
        paint_visible_part(*parts.display.display_texture, textures, geometry);
    }
    // Before the canvas's claim, so that a press on a × is the ×'s and not a stroke's.
    const std::optional<size_t> dropped =
        suggestion_marks_ui(geometry, parts.suggestions, widgets, *ImGui::GetWindowDrawList());
    if (dropped) parts.suggestions.erase(parts.suggestions.begin() + std::ptrdiff_t(*dropped));
    const ClaimedArea canvas_area =
        claim_area(geometry.visible, ImGui::GetID(kCanvasId), PointerSense::Drag);
    widgets.note(kCanvasId);  // where the visible picture lies, for tests and drivers
    CanvasInteraction interaction = read_interaction(canvas_area);
    if (parts.picture_locked || panning) {
        interaction.dragged = interaction.clicked = false;
        interaction.interact_pointer.reset();
    }
    if (scroll_bar_shown(geometry, ScrollAxis::Vertical)) {
        scroll_bar(view_state, geometry, ScrollAxis::Vertical);
    }
    if (scroll_bar_shown(geometry, ScrollAxis::Horizontal)) {
        scroll_bar(view_state, geometry, ScrollAxis::Horizontal);
    }

    // ---- Gestures and previews, with this frame's geometry (scroll-bar changes show next frame)
    const GestureReport report =
        handle_canvas_gestures(parts.gesture, doc, parts.tools, geometry, interaction);
    draw_canvas_overlays(parts.gesture, parts.tools, geometry, interaction,
                         *ImGui::GetWindowDrawList());
    return report;
}

}  // namespace pixveil
