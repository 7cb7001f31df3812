// Drives the core as the program does: open, one committed rectangle or outline per region
// with the rectangle and free-form tools, then the save's encoder.
#include "batch/batch_document.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "editing/regions.h"
#include "fileio/open_image.h"
#include "fileio/save_image.h"
#include "shell/app_state.h"

namespace pixveil::batch {

namespace {

PixelRect normalised(const PixelRect& r) {
    return PixelRect{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1),
                     std::max(r.y0, r.y1)};
}

// The pixels an outline can touch: its points' bounding box, both ends included.
PixelRect bounding_box(const std::vector<PixelPos>& points) {
    PixelRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const PixelPos& p : points) {
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
    }
    box.x1 = box.x1 == INT32_MAX ? box.x1 : box.x1 + 1;
    box.y1 = box.y1 == INT32_MAX ? box.y1 : box.y1 + 1;
    return box;
}

bool overlap_is_empty(const PixelRect& a, const PixelRect& b) {
    return std::max(a.x0, b.x0) >= std::min(a.x1, b.x1) ||
           std::max(a.y0, b.y0) >= std::min(a.y1, b.y1);
}

std::string describe(const PixelRect& r) {
    return std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," +
           std::to_string(r.y1);
}

}  // namespace

std::optional<std::vector<uint8_t>> mask_picture_file(const std::filesystem::path& input,
                                                      const BatchRegions& regions,
                                                      const std::string& extension,
                                                      std::string& error) {
    std::optional<LoadedPicture> loaded = load_picture_file(input, error);
    if (!loaded) return std::nullopt;
    AppState state;
    const uint32_t width = loaded->picture.width;
    const uint32_t height = loaded->picture.height;
    if (!install_picture(state, std::move(loaded->picture))) {
        error = "not enough memory for a picture of " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels";
        return std::nullopt;
    }
    state.metadata_chunks = std::move(loaded->metadata_chunks);
    state.mosaic_size = regions.block_size;

    // An area wholly outside this picture would leave the file written without the mask the
    // caller asked for (pictures of other sizes in one batch, say): refused, never skipped.
    const PixelRect picture{0, 0, int32_t(width), int32_t(height)};
    for (const PixelRect& rect : regions.rects) {
        if (overlap_is_empty(picture, normalised(rect))) {
            error = "the rectangle " + describe(rect) + " lies outside the " +
                    std::to_string(width) + " x " + std::to_string(height) + " picture";
            return std::nullopt;
        }
    }
    for (const std::vector<PixelPos>& outline : regions.outlines) {
        if (overlap_is_empty(picture, bounding_box(outline))) {
            error = "an outline lies outside the " + std::to_string(width) + " x " +
                    std::to_string(height) + " picture";
            return std::nullopt;
        }
    }

    // Each region is one finished stroke of its tool, as in the window.
    for (const PixelRect& rect : regions.rects) {
        state.tool = Tool::RectSelect;
        state.rect_start = PixelPos{rect.x0, rect.y0};
        state.rect_end = PixelPos{rect.x1, rect.y1};
        commit_rectangle(state);
        state.rect_start.reset();
        state.rect_end.reset();
    }
    for (const std::vector<PixelPos>& outline : regions.outlines) {
        state.tool = Tool::FreeSelect;
        state.free_select_points = outline;
        commit_free_form(state);
        state.free_select_points.clear();
    }
    return encode_for_saving(state, extension, error);
}

}  // namespace pixveil::batch
