// Fuzzes the Exif Orientation reading and resetting: any bytes give a value in 1..8 in every
// container, the reset changes only value bytes, leaves 1 behind and is idempotent, and turning
// a picture keeps its pixels and is undone by the inverse turn.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fileio/exif_orientation.h"
#include "fileio/png_metadata.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pixveil;
    const std::span<const uint8_t> input(data, size);

    const int read = read_exif_orientation(input);
    check(read >= 1 && read <= 8);
    for (const char* ext : {"jpg", "png", "webp", "tif", "heic"}) {
        const int found = find_exif_orientation(input, ext);
        check(found >= 1 && found <= 8);
    }

    const std::vector<uint8_t> reset = exif_with_orientation_reset(input);
    check(reset.size() == size);
    for (size_t i = 0; i < size; ++i)
        check(reset[i] == data[i] || reset[i] <= 1);
    check(read_exif_orientation(reset) == 1);
    check(exif_with_orientation_reset(reset) == reset);

    const std::vector<uint8_t> chunk = make_png_chunk("eXIf", input);
    const bool changed = !std::equal(reset.begin(), reset.end(), data);
    check(png_exif_chunk_with_orientation_reset(chunk) ==
          (changed ? make_png_chunk("eXIf", reset) : chunk));

    // A small picture taken from the input itself.
    if (size >= 3) {
        const uint32_t w = data[0] % 6, h = data[1] % 6;
        const int orientation = int(data[2] % 10);
        RgbaImage img{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
        for (size_t i = 0; i < img.pixels.size(); ++i)
            img.pixels[i] = data[(i + 3) % size];
        const RgbaImage turned = apply_exif_orientation(img, orientation);
        check(turned.pixels.size() == img.pixels.size());
        check(size_t(turned.width) * turned.height * 4 == turned.pixels.size());
        const int inverse[10] = {0, 1, 2, 3, 4, 5, 8, 7, 6, 9};
        check(apply_exif_orientation(turned, inverse[orientation]) == img);
    }
    return 0;
}
