// AppState: the one record that holds all of Pixveil's state for the life of the window.
// Functions that change it take it by reference. No GUI or GL header is included here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editing/history_entry.h"
#include "editing/pixel_geometry.h"
#include "editing/rgba_image.h"
#include "editing/secure_mosaic.h"
#include "editing/tool.h"
#include "shell/texture_store.h"

namespace pixveil {

// A screen-space vector in points.
struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Vec2f&) const = default;
};

struct AppState {
    // ---- Layers and the display texture
    std::optional<RgbaImage> source_image;         // the opened file, decoded; never modified
    std::optional<RgbaImage> edit_layer;           // mosaic pixels; alpha != 0 replaces the source
    std::optional<TextureHandle> display_texture;  // the composed picture, "display_img"
    uint64_t edit_generation = 0;                  // +1 on every change of the layers
    uint64_t texture_generation = 0;               // edit_generation when display_texture was built
    // The part of the layers that changed since display_texture was built. The generations
    // say whether to refresh; this says what: an empty area with differing generations means
    // the change touched no pixel (a history push, say).
    PixelRect display_dirty_area;
    // Added for partial display updates: the 64 x 64 tiles inside display_dirty_area that
    // changed, so that an undo of two distant dabs uploads those tiles, not the box around them.
    // Mark changes with mark_display_dirty (editing/display_texture.h), which sets both.
    TileSet display_dirty_tiles;

    // ---- History
    std::vector<HistoryEntry> history;  // oldest first, at most 50
    uint64_t history_index = 0;         // the entry the edit layer was last set from or saved to
    // Added for the tiled history: the tiles of edit_layer written since it last equalled
    // history[history_index], so push_history, undo and redo look at those tiles only.
    TileSet layer_tiles_ahead_of_history;

    // ---- The current file
    std::optional<std::string> file_path;  // UTF-8, invalid parts replaced by U+FFFD
    std::optional<std::string> file_name;  // last path component, absent if not valid Unicode
    std::vector<std::vector<uint8_t>> metadata_chunks;  // whole PNG chunks, in file order
    std::optional<std::string> status_message;

    // ---- Controls
    Tool tool = Tool::Brush;
    // Ranges from tool_size_bounds: 10..100 and 4..60, larger for pictures over 1920 pixels.
    uint32_t brush_size = 30;   // brush radius in image pixels
    uint32_t mosaic_size = 12;  // mosaic block edge in image pixels
    float zoom = 1.0f;          // 0.25..2.0, on top of the fitted scale
    // "復元防止": strokes write blocks with random offsets that defeat guessing the hidden text.
    bool secure_mosaic = false;

    // ---- Canvas view
    Vec2f scroll_offset;     // points; how far the image's top-left lies left of / above the view
    float last_zoom = 1.0f;  // the zoom scroll_offset was last re-centred for

    // ---- Gestures
    bool stroke_active = false;
    std::optional<PixelPos> rect_start;
    std::optional<PixelPos> rect_end;
    std::optional<PixelPos> last_brush_point;
    std::vector<PixelPos> free_select_points;
    // The secret of the stroke in progress while it writes protected blocks (editing/
    // stroke_protection.h); absent between strokes.
    std::optional<StrokeKey> stroke_key;

    bool fonts_installed = false;
};

}  // namespace pixveil
