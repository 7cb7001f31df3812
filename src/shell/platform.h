// The platform services one frame may use, each behind an interface so the headless tests can
// stand in for them. The shell owns the real ones and hands this record to frame_update.
#pragma once

namespace pixveil {

class TextureStore;
class FileDialog;
class FontSource;

struct Platform {
    TextureStore& textures;
    FileDialog& dialogs;
    FontSource& fonts;
    // Set when something asks for another frame even without input (a stroke in progress,
    // a scroll, an open); the shell clears it after each frame.
    bool repaint_requested = false;
};

}  // namespace pixveil
