// The system clipboard for pictures through GTK 3. GTK is started on first use; where it
// cannot start (no display) the clipboard reports that instead of failing the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/image_clipboard.h"

namespace pixveil {

// Rows of 8-bit samples as GdkPixbuf keeps them: `channels` samples per pixel (3: RGB,
// 4: RGBA), rows `rowstride` bytes apart, the last row possibly shorter than `rowstride`.
struct PixelRows {
    int width = 0;
    int height = 0;
    int channels = 0;
    int bits_per_sample = 0;
    int rowstride = 0;
    const uint8_t* data = nullptr;
    uint64_t data_size = 0;  // bytes readable from `data`
};

// Converts clipboard rows into an RGBA picture (RGB gets alpha 255). Checks the layout and
// the size limit before allocating; nothing with `error` set when the rows cannot be used.
std::optional<RgbaImage> rgba_from_pixel_rows(const PixelRows& rows, std::string& error);

class GtkImageClipboard final : public ImageClipboard {
  public:
    void request_image(ClipboardImageReady ready) override;
    bool write_png(std::vector<uint8_t> png, std::string& error) override;

  private:
    bool ensure_gtk(std::string& error);
    std::optional<bool> gtk_started_;
};

}  // namespace pixveil
