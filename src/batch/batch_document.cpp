// Drives the core as the program does: open, one committed rectangle or outline per region
// with the rectangle and free-form tools, then the save's encoder.
#include "batch/batch_document.h"

#include <utility>

#include "editing/regions.h"
#include "fileio/open_image.h"
#include "fileio/save_image.h"
#include "shell/app_state.h"

namespace pixveil::batch {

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
