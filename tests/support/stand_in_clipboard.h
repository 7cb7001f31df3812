// A clipboard for the frame tests: answers a request with what the test set, at once or, when
// told to, only when the test says so (as GTK answers from a later pumping of its events);
// keeps what was copied onto it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fileio/png_codec.h"
#include "ui/image_clipboard.h"

namespace pixveil::test {

class StandInClipboard final : public ImageClipboard {
  public:
    ClipboardImageData content;  // the answer to every request
    bool answer_later = false;   // hold requests until answer_held()
    std::string write_error;     // makes writes fail when set
    int requests = 0;
    std::vector<std::vector<uint8_t>> written;  // PNGs copied onto it, in order

    // Holds `image` as another program would offer it: encoded as PNG.
    void hold_png_of(const RgbaImage& image) {
        content = {};
        std::string error;
        encode_png(image, content.encoded, error);
        content.extension = "png";
    }

    bool request_held() const { return held_.has_value(); }
    // Answers the request held back, as the event pump would.
    void answer_held() {
        ClipboardImageReady ready = std::move(*held_);
        held_.reset();
        ready(content);
    }

    void request_image(ClipboardImageReady ready) override {
        ++requests;
        if (answer_later) {
            held_ = std::move(ready);
        } else {
            ready(content);
        }
    }
    bool write_png(std::vector<uint8_t> png, std::string& error) override {
        if (!write_error.empty()) {
            error = write_error;
            return false;
        }
        written.push_back(std::move(png));
        return true;
    }

  private:
    std::optional<ClipboardImageReady> held_;
};

}  // namespace pixveil::test
