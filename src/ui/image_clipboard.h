// The system clipboard for pictures, behind an interface: the GTK implementation is
// gtk_clipboard.cpp beside it; tests use a stand-in.
//
// Both directions keep the main thread free of the heavy part: a paste is asked for and
// answered later, as encoded bytes that the program's own decoders read on a worker thread;
// a copy hands over a PNG already encoded on a worker, which the clipboard only serves.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editing/rgba_image.h"

namespace pixveil {

// What the clipboard answered when asked for a picture. All empty: there is no picture on it.
struct ClipboardImageData {
    // The picture as a file of its format holds it, and the file-name extension of that
    // format ("png", "jpg", ...), for the program's decoders.
    std::vector<uint8_t> encoded;
    std::string extension;
    // Or pixels already decoded, for a format that only the toolkit reads.
    std::optional<RgbaImage> pixels;
    // Why the clipboard's answer could not be taken; then the rest is empty.
    std::string error;
};

// Called once with the answer, on the main thread: at once or from a later event pump.
using ClipboardImageReady = std::function<void(ClipboardImageData)>;

class ImageClipboard {
  public:
    virtual ~ImageClipboard() = default;
    // Asks for the picture on the clipboard; `ready` is called with the answer.
    virtual void request_image(ClipboardImageReady ready) = 0;
    // Puts a picture, encoded as PNG, on the clipboard; false with `error` set when that fails.
    virtual bool write_png(std::vector<uint8_t> png, std::string& error) = 0;
};

}  // namespace pixveil
