// Fuzzes the JPEG save that keeps an opened JPEG's coefficients outside the mask. The input is
// four bytes placing a rectangle (as fractions of the picture) followed by a JPEG file. The
// file is decoded as the program opens it, the rectangle marked, and the picture saved from the
// file's coefficients; the same bytes also serve as the "opened file" of a small picture they
// need not match. A save that is made must decode to a picture of the same size.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editing/document.h"
#include "editing/regions.h"
#include "fileio/composed_bands.h"
#include "fileio/jpeg_codec.h"
#include "fileio/kept_jpeg.h"

namespace {

using namespace pixveil;

void check(bool condition) {
    if (!condition) std::abort();
}

// Pictures up to this many pixels are masked and saved; larger ones only decoded.
constexpr uint64_t kMaxPixels = uint64_t(1) << 18;

void save_and_check(std::span<const uint8_t> file, const Document& doc) {
    const ComposedBands picture(*doc.source_image, *doc.edit_layer, AlphaChannel::Dropped);
    const std::optional<std::vector<uint8_t>> saved = encode_kept_jpeg(file, picture);
    if (!saved) return;
    std::string error;
    const std::optional<RgbaImage> again = decode_jpeg(*saved, error);
    check(again.has_value());
    check(again->width == doc.source_image->width && again->height == doc.source_image->height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const std::span<const uint8_t> file(data + 4, size - 4);
    auto place = [&](uint8_t fraction, uint32_t extent) {
        return int32_t(uint64_t(fraction) * extent / 255);
    };

    // A small picture of its own: the file's header decides whether it is used at all.
    {
        Document doc;
        check(open_picture(doc, make_blank_image(40, 24)));
        mosaic_rectangle(doc, {place(data[0], 40), place(data[1], 24)},
                         {place(data[2], 40), place(data[3], 24)}, 4);
        save_and_check(file, doc);
    }

    std::string error;
    std::optional<RgbaImage> decoded = decode_jpeg(file, error);
    if (!decoded || uint64_t(decoded->width) * decoded->height > kMaxPixels) return 0;
    const uint32_t width = decoded->width, height = decoded->height;
    Document doc;
    check(open_picture(doc, std::move(*decoded)));
    mosaic_rectangle(doc, {place(data[0], width), place(data[1], height)},
                     {place(data[2], width), place(data[3], height)}, 4);
    save_and_check(file, doc);
    return 0;
}
