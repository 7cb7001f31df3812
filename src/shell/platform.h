// The platform services one frame may use, each behind an interface so the headless tests can
// stand in for them. The shell owns the real ones and hands this record to frame_update.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace pixveil {

class TextureStore;
class FileDialog;
class FontSource;
class ImageClipboard;

struct Platform {
    TextureStore& textures;
    FileDialog& dialogs;
    FontSource& fonts;
    // Starts the toolkit frame: the backends' new-frame calls and ImGui::NewFrame(). It runs
    // after the first frame's font installation, so a changed font atlas is built and uploaded
    // before anything is drawn with it.
    std::function<void()> begin_frame;
    // Set by frame_update when the font atlas was changed in this frame.
    bool fonts_changed = false;
    // Set when something asks for another frame even without input (a stroke in progress,
    // a scroll, an open); the shell clears it after each frame.
    bool repaint_requested = false;
    // The system clipboard for pictures (Ctrl+C, Ctrl+V); none where no clipboard is wired in.
    ImageClipboard* clipboard = nullptr;
    // The first file dropped onto the window since the last frame; frame_update opens it.
    std::optional<std::filesystem::path> dropped_file = std::nullopt;
    // The other files of the same drop: only one picture is edited at a time, so they are not
    // opened, and the status line names them.
    std::vector<std::filesystem::path> dropped_files_not_opened = {};
};

}  // namespace pixveil
