// The platform services one frame may use, each behind an interface so the headless tests can
// stand in for them. The shell owns the real ones and hands this record to frame_update.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "ui/widget_registry.h"

namespace pixveil {

class TextureStore;
class FileDialog;
class FontSource;
class ImageClipboard;
class Detector;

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
    // Set by frame_update when the next frame has to come even without input (a stroke in
    // progress, a change not yet shown); the shell clears it after each frame.
    bool repaint_requested = false;
    // Set when something must be drawn after a delay even without input (a tooltip that
    // appears after the pointer rests): the shell wakes within this many seconds. Cleared
    // after each frame like repaint_requested.
    std::optional<double> wake_after_seconds = std::nullopt;
    // Wakes the shell's wait for events; callable from any thread, so that a worker that has
    // finished gets the frame that shows its result. Empty where no shell waits.
    std::function<void()> wake_from_any_thread = nullptr;
    // The system clipboard for pictures (Ctrl+C, Ctrl+V); none where no clipboard is wired in.
    ImageClipboard* clipboard = nullptr;
    // The detectors behind "顔を検出", "文字を検出" and "隠す語句"; none where none are wired in.
    Detector* detector = nullptr;
    // The first file dropped onto the window since the last frame; frame_update opens it.
    std::optional<std::filesystem::path> dropped_file = std::nullopt;
    // Set by the shell when the user asked to close the window; frame_update takes it and,
    // once nothing would be lost (or the user said so), sets close_window.
    bool close_requested = false;
    // Set by frame_update when the window is to close now.
    bool close_window = false;
    // Where the labelled controls were laid out in the last frame.
    WidgetRegistry widgets = {};
    // The other files of the same drop: only one picture is edited at a time, so they are not
    // opened, and the status line names them.
    std::vector<std::filesystem::path> dropped_files_not_opened = {};
    // Set by the OpenGL shell: the second frame draws a picture-like texture unseen, so that a
    // software renderer prepares that drawing before the first picture comes
    // (picture_draw_warm_up.h).
    bool warm_up_picture_drawing = false;
};

}  // namespace pixveil
