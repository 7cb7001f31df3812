// The per-frame operation the window shell calls: fonts on the first frame, then the side
// panel, then the central panel.
#pragma once

namespace pixveil {

struct AppState;
struct Platform;

// Lays out one frame into the current Dear ImGui context. Call between ImGui::NewFrame() and
// ImGui::Render().
void frame_update(AppState& state, Platform& platform);

}  // namespace pixveil
