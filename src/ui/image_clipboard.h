// The system clipboard for pictures, behind an interface: the GTK implementation is
// gtk_clipboard.cpp beside it; tests use a stand-in.
#pragma once

#include <optional>
#include <string>

#include "editing/rgba_image.h"

namespace pixveil {

class ImageClipboard {
  public:
    virtual ~ImageClipboard() = default;
    // The picture on the clipboard. Nothing when there is none (then `error` is left empty) or
    // when it cannot be taken (then `error` says why).
    virtual std::optional<RgbaImage> read_image(std::string& error) = 0;
    // Puts a copy of `image` on the clipboard; false with `error` set when that fails.
    virtual bool write_image(const RgbaImage& image, std::string& error) = 0;
};

}  // namespace pixveil
