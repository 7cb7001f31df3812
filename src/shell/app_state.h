// AppState: the one record that holds all of Pixveil's state for the life of the window, made
// of named parts. The shell owns it and hands each panel the parts it works on: the document
// to the editing core, the tool settings, view, gesture and display texture to the canvas, the
// suggestions to the canvas and the side panel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editing/document.h"
#include "fileio/kept_jpeg.h"
#include "fileio/picture_metadata.h"
#include "shell/background_task.h"
#include "shell/detection_state.h"
#include "shell/font_atlas_setup.h"
#include "shell/picture_draw_warm_up.h"
#include "shell/side_panel_layout.h"
#include "shell/unsaved_changes_prompt.h"
#include "ui/display_texture.h"
#include "ui/incoming_texture.h"
#include "ui/tool.h"
#include "ui/tools/gesture.h"
#include "ui/view_state.h"

namespace pixveil {

// The file the picture came from or was last saved to.
struct CurrentFile {
    std::optional<std::string> file_path;  // UTF-8, invalid parts replaced by U+FFFD
    std::optional<std::string> file_name;  // last path component, absent if not valid Unicode
    PictureMetadata metadata;              // what a save may carry over from the opened file
    // The opened JPEG file whose coefficients a JPEG save keeps outside the mask; null when
    // the picture did not come from one as it stands. It serves only the picture it was opened
    // with: the document's picture_serial then.
    OriginalJpeg original_jpeg;
    uint64_t original_jpeg_picture = 0;
};

struct AppState {
    Document document;       // source image, edit layer, history, change record
    ToolSettings tools;      // tool, brush_size, mosaic_size, secure_mosaic
    ViewState view;          // zoom, scroll_offset, last_zoom
    Gesture gesture;         // stroke_active, the tool's progress, the stroke's key
    DisplayTexture display;  // display_texture, texture_generation
    // The texture of a picture being opened, filled while it decodes; adopted as the display
    // texture when the picture is installed, never drawn before.
    IncomingTexture incoming;
    // The picture a newly installed one replaced, freed at the start of the next frame: the
    // frame that shows the new picture does not wait the milliseconds it takes to return a
    // large picture's memory to the system.
    std::optional<RgbaImage> replaced_picture;
    PictureDrawWarmUp picture_draw_warm_up;  // when the platform asks for it
    CurrentFile file;                        // file_path, file_name, metadata
    // "メタデータを残す": off at every start, never stored.
    bool keep_metadata = false;
    std::optional<std::string> status_message;
    DetectionState detection;  // suggestions, "隠す語句", the search in the background
    SidePanelLayout panel;     // the side panel's width
    FontAtlasSetup fonts;      // fonts_installed and what the atlas is built from
    UnsavedChangesPrompt unsaved_prompt;  // an action waiting for the answer, or for a save
    // The long work under way (an open, a save, a copy). Last, so that it is destroyed first:
    // its work may read the document until it has been waited for.
    BackgroundTask tasks;
};

}  // namespace pixveil
