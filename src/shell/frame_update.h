// The per-frame operation the window shell calls: fonts on the first frame, then the side
// panel, then the central panel.
#pragma once

#include "ui/app_command.h"

namespace pixveil {

struct AppState;
struct Platform;

// Carries out a command of a control or a shortcut: the dialogs, the clipboard.
void perform_command(AppState& state, Platform& platform, AppCommand command);

// One whole frame: installs the fonts on the first frame (before the toolkit frame starts, as
// Dear ImGui's atlas cannot change inside a frame), calls platform.begin_frame(), lays out the
// side panel and the central panel, and ends with ImGui::Render(). The caller draws
// ImGui::GetDrawData() afterwards.
void frame_update(AppState& state, Platform& platform);

}  // namespace pixveil
