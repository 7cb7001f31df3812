// The platform services one frame may use, each behind an interface so the headless tests can
// stand in for them. The shell owns the real ones and hands this record to frame_update.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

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
    // The system clipboard for pictures (Ctrl+C, Ctrl+V); none where no clipboard is wired in.
    ImageClipboard* clipboard = nullptr;
    // The detectors behind "顔を検出", "文字を検出" and "隠す語句"; none where none are wired in.
    Detector* detector = nullptr;
    // Wakes the event loop from its idle wait; may be called from any thread (a finished
    // search calls it). Empty where the loop never waits.
    std::function<void()> wake = {};
    // The first file dropped onto the window since the last frame; frame_update opens it.
    std::optional<std::filesystem::path> dropped_file = std::nullopt;
    // Where the labelled controls were laid out in the last frame.
    WidgetRegistry widgets = {};
};

}  // namespace pixveil
