// Drives canvas_ui alone inside one borderless window of a chosen size, in the headless frame's
// Dear ImGui context, so the view rectangle V is known exactly; and reads back what a frame
// drew. Anti-aliasing is off so drawn shapes have exact vertex positions.
#pragma once

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <cstdlib>
#include "editing/history.h"
#include "headless_frame.h"
#include "shell/app_state.h"
#include "shell/file_actions.h"
#include "shell/repaint_watch.h"
#include "ui/canvas_geometry.h"
#include "ui/canvas_view.h"
#include "ui/widget_registry.h"

namespace pixveil::test {

// A picture whose every pixel differs from its neighbours: (x, y, x ^ y, 255) in the low bytes.
inline RgbaImage make_pattern_image(uint32_t width, uint32_t height) {
    RgbaImage image = make_blank_image(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[image.offset(x, y)];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            p[3] = 255;
        }
    }
    return image;
}

// Installs a picture as a successful open does: source, blank layer, fresh history and view.
inline void install_test_picture(AppState& state, RgbaImage picture) {
    if (!install_picture(state, std::move(picture))) std::abort();
    state.gesture = Gesture{};
}

// One drawn triangle-list vertex with the texture it was drawn with and its clip rectangle.
struct DrawnVertex {
    ImVec2 pos;
    ImVec2 uv;
    ImU32 colour;
    ImTextureID texture;
    ImVec4 clip;
};

// One AddImage quad: its screen rectangle and texture coordinates.
struct DrawnQuad {
    ImTextureID texture;
    ScreenRect screen;
    Vec2f uv_min, uv_max;
};

class CanvasHarness {
  public:
    static constexpr float kViewX = 200;
    static constexpr float kViewY = 0;

    explicit CanvasHarness(float view_width = 1400, float view_height = 900)
        : frame(kViewX + view_width + 100, kViewY + view_height + 100),
          view_width_(view_width),
          view_height_(view_height) {
        ImGui::SetCurrentContext(frame.context());
        ImGui::GetStyle().AntiAliasedLines = false;
        ImGui::GetStyle().AntiAliasedFill = false;
    }

    HeadlessFrame frame;
    AppState& state = frame.state;
    Platform& platform = frame.platform;
    ScreenRect view;  // V as the window offered it in the last frame

    void open(uint32_t width, uint32_t height) {
        install_test_picture(state, make_pattern_image(width, height));
    }

    // Leaves the fit for `zoom` (screen pixels per picture pixel) without moving the view.
    void zoom_to(float zoom) {
        state.view.zoom = state.view.last_zoom = zoom;
        state.view.fitted = false;
    }

    void set_view_size(float width, float height) {
        view_width_ = width;
        view_height_ = height;
    }

    void run_frame() {
        ImGui::SetCurrentContext(frame.context());
        platform.repaint_requested = false;
        platform.widgets.clear();
        const RepaintWatch watch(state);
        platform.begin_frame();
        ImGui::SetNextWindowPos(ImVec2(kViewX, kViewY));
        ImGui::SetNextWindowSize(ImVec2(view_width_, view_height_));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::Begin("canvas under test", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavInputs);
        ImGui::PopStyleVar(2);
        const ImVec2 min = ImGui::GetCursorScreenPos();
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        view = {{min.x, min.y}, {min.x + avail.x, min.y + avail.y}};
        canvas_ui({state.document, state.tools, state.view, state.gesture, state.display,
                   state.detection.suggestions, state.tasks.busy()},
                  platform.textures, platform.widgets);
        ImGui::End();
        ImGui::Render();
        platform.repaint_requested = watch.needs_repaint(state);
    }
    void run_frames(int n) {
        for (int i = 0; i < n; ++i)
            run_frame();
    }

    // Pointer input, each followed by one frame.
    void move(float x, float y) {
        frame.move_mouse(x, y);
        run_frame();
    }
    void press(int button = 0) {
        frame.set_button(button, true);
        run_frame();
    }
    void release(int button = 0) {
        frame.set_button(button, false);
        run_frame();
    }
    void wheel(float notches_x, float notches_y) {
        frame.scroll(notches_x, notches_y);
        run_frame();
    }
    // The screen point over the centre of image pixel (x, y) at this frame's placement.
    Vec2f pixel_centre(int32_t x, int32_t y, float scale) const {
        return {view.min.x - state.view.scroll_offset.x + (float(x) + 0.5f) * scale,
                view.min.y - state.view.scroll_offset.y + (float(y) + 0.5f) * scale};
    }

    // ---- What the last frame drew, from the draw data

    std::vector<DrawnVertex> vertices() const {
        std::vector<DrawnVertex> out;
        ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.UserCallback) continue;
                for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                    const ImDrawVert& v =
                        list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]];
                    out.push_back({v.pos, v.uv, v.col, cmd.TextureId, cmd.ClipRect});
                }
            }
        }
        return out;
    }

    std::vector<DrawnVertex> vertices_of_colour(ImU32 colour) const {
        std::vector<DrawnVertex> out;
        for (const DrawnVertex& v : vertices()) {
            if (v.colour == colour && v.texture == font_texture()) out.push_back(v);
        }
        return out;
    }

    // The bounding box of everything drawn untextured in `colour`; none if nothing was.
    std::optional<ScreenRect> bounds_of_colour(ImU32 colour) const {
        std::optional<ScreenRect> box;
        for (const DrawnVertex& v : vertices_of_colour(colour)) {
            if (!box) {
                box = ScreenRect{{v.pos.x, v.pos.y}, {v.pos.x, v.pos.y}};
            } else {
                box->min = {std::min(box->min.x, v.pos.x), std::min(box->min.y, v.pos.y)};
                box->max = {std::max(box->max.x, v.pos.x), std::max(box->max.y, v.pos.y)};
            }
        }
        return box;
    }

    // Every textured quad drawn with a texture other than the font atlas, in drawing order.
    std::vector<DrawnQuad> image_quads() const {
        std::vector<DrawnQuad> out;
        ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.UserCallback || cmd.TextureId == font_texture()) continue;
                // AddImage writes 4 vertices and 6 indices per quad.
                for (unsigned q = 0; q + 6 <= cmd.ElemCount; q += 6) {
                    DrawnQuad quad{cmd.TextureId,
                                   {{1e30f, 1e30f}, {-1e30f, -1e30f}},
                                   {1e30f, 1e30f},
                                   {-1e30f, -1e30f}};
                    for (unsigned i = 0; i < 6; ++i) {
                        const ImDrawVert& v =
                            list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + q + i]];
                        quad.screen.min = {std::min(quad.screen.min.x, v.pos.x),
                                           std::min(quad.screen.min.y, v.pos.y)};
                        quad.screen.max = {std::max(quad.screen.max.x, v.pos.x),
                                           std::max(quad.screen.max.y, v.pos.y)};
                        quad.uv_min = {std::min(quad.uv_min.x, v.uv.x),
                                       std::min(quad.uv_min.y, v.uv.y)};
                        quad.uv_max = {std::max(quad.uv_max.x, v.uv.x),
                                       std::max(quad.uv_max.y, v.uv.y)};
                    }
                    out.push_back(quad);
                }
            }
        }
        return out;
    }

    static ImTextureID font_texture() { return ImGui::GetIO().Fonts->TexID; }

  private:
    float view_width_;
    float view_height_;
};

}  // namespace pixveil::test
