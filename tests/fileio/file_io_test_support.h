// Helpers shared by the open and save tests: fixtures, whole-file reads and writes,
// and a snapshot of every AppState field for "nothing else changed" checks.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "gesture_fields.h"
#include "shell/app_state.h"
#include "support/file_bytes.h"
#include "support/scratch_directory.h"

namespace pixveil::test {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A picture of the PNG suite; a missing one fails the calling test by name.
inline fs::path fixture(const std::string& name) {
    fs::path path = fs::path(PIXVEIL_FIXTURES_DIR) / "pngsuite" / name;
    // ADD_FAILURE records a failure without stopping the test, so the path is still returned and
    // the caller goes on to open a file that does not exist.
    if (!fs::exists(path)) ADD_FAILURE() << "missing test fixture " << path;
    return path;
}

// The effective user id decides file access. Root passes ordinary permission checks, so a test
// that expects a read-only file or directory to refuse it cannot rely on that as root.
inline bool running_as_root() {
    return ::geteuid() == 0;
}

inline mode_t permission_bits(const fs::path& path) {
    // Zeroed first, so a failed stat reports the failure and then yields 0 instead of stray
    // memory.
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Drops the file type and keeps the permissions with the set-uid, set-gid and sticky bits: a
    // regular file's 0100644 becomes 0644.
    return info.st_mode & 07777;
}

// Names in `dir` other than `except`: left-over temporary files show up here.
inline std::vector<std::string> other_entries(const fs::path& dir,
                                              const std::vector<std::string>& except) {
    std::vector<std::string> names;
    // Looks at one level only, subdirectories included by name. The order is unspecified, so
    // callers expecting several names should not depend on it.
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (std::find(except.begin(), except.end(), name) == except.end()) names.push_back(name);
    }
    return names;
}

// Every field of AppState that can be compared, the texture by its tile ids.
struct StateSnapshot {
    std::optional<RgbaImage> source_image, edit_layer;
    // Ids stand in for the tiles' contents: a texture rebuilt under new ids counts as a change
    // even if it looks the same.
    std::vector<TextureId> texture_tiles;
    // Kept apart from the ids so that no texture differs from a texture without tiles.
    bool has_texture = false;
    uint64_t edit_generation = 0, texture_generation = 0;
    std::vector<RgbaImage> history;
    uint64_t history_index = 0;
    std::optional<std::string> file_path, file_name, status_message;
    std::vector<std::vector<uint8_t>> metadata_chunks;
    Tool tool{};
    uint32_t brush_size = 0, mosaic_size = 0;
    float zoom = 0, last_zoom = 0;
    Vec2f scroll_offset;
    bool stroke_active = false, fonts_installed = false;
    // These members hide the functions of the same names inside the struct, which is why the
    // constructor calls them with test:: in front.
    std::optional<PixelPos> rect_start, rect_end, last_brush_point;
    std::vector<PixelPos> free_select_points;

    explicit StateSnapshot(const AppState& s)
        : source_image(s.document.source_image),
          edit_layer(s.document.edit_layer ? std::optional(s.document.edit_layer->to_image())
                                           : std::nullopt),
          has_texture(s.display.display_texture.has_value()),
          edit_generation(s.document.edit_generation),
          texture_generation(s.display.texture_generation),
          history_index(s.document.history_index),
          file_path(s.file.file_path),
          file_name(s.file.file_name),
          status_message(s.status_message),
          metadata_chunks(s.file.metadata.png_chunks),
          tool(s.tools.tool),
          brush_size(s.tools.brush_size),
          mosaic_size(s.tools.mosaic_size),
          zoom(s.view.zoom),
          last_zoom(s.view.last_zoom),
          scroll_offset(s.view.scroll_offset),
          stroke_active(s.gesture.stroke_active),
          fonts_installed(s.fonts.fonts_installed),
          rect_start(test::rect_start(s.gesture)),
          rect_end(test::rect_end(s.gesture)),
          last_brush_point(test::last_brush_point(s.gesture)),
          free_select_points(test::free_select_points(s.gesture)) {
        if (s.display.display_texture) {
            for (const TextureTile& t : s.display.display_texture->tiles())
                texture_tiles.push_back(t.id);
        }
        // Each entry is turned into a full image, so two histories compare by their pictures, in
        // order.
        for (const HistoryEntry& e : s.document.history)
            history.push_back(e.to_image());
    }
    // Compares member by member, floats exactly. A field added to AppState goes unnoticed until it
    // is also a member here and filled in by the constructor.
    bool operator==(const StateSnapshot&) const = default;
};

}  // namespace pixveil::test
