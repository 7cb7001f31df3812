// GIF over giflib, read only: the first frame, placed on a transparent canvas of the logical
// screen's size (grown to hold the frame if the screen is too small), with the frame's
// transparent colour index, if any, left transparent.
#include "fileio/gif_codec.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "fileio/decode_size_limit.h"

namespace pixveil {

namespace {

struct GifReader {
    std::span<const uint8_t> bytes;
    size_t position = 0;
    bool overran = false;
};

int read_bytes(GifFileType* gif, GifByteType* data, int size) {
    auto* reader = static_cast<GifReader*>(gif->UserData);
    const size_t available = reader->bytes.size() - reader->position;
    const size_t count = std::min(available, size_t(std::max(size, 0)));
    if (count < size_t(std::max(size, 0))) reader->overran = true;
    std::memcpy(data, reader->bytes.data() + reader->position, count);
    reader->position += count;
    return int(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// The reason for giflib's last error; running out of data is said as such.
std::string gif_error(const GifFileType* gif, const GifReader& reader) {
    if (reader.overran) return "the file ends before the picture is complete";
    const char* text = GifErrorString(gif->Error);
    return text != nullptr ? text : "unknown GIF error " + std::to_string(gif->Error);
}

// Rows in the order an interlaced frame stores them: four passes.
std::vector<uint32_t> stored_row_order(uint32_t height, bool interlaced) {
    std::vector<uint32_t> order;
    order.reserve(height);
    if (!interlaced) {
        for (uint32_t y = 0; y < height; ++y)
            order.push_back(y);
        return order;
    }
    constexpr uint32_t kStart[4] = {0, 4, 2, 1};
    constexpr uint32_t kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (uint32_t y = kStart[pass]; y < height; y += kStep[pass])
            order.push_back(y);
    }
    return order;
}

}  // namespace

std::optional<RgbaImage> decode_gif(std::span<const uint8_t> bytes, std::string& error) {
    GifReader reader{bytes};
    int open_error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, read_bytes, &open_error));
    if (!gif) {
        const char* text = GifErrorString(open_error);
        error = reader.overran ? "the file ends before the picture is complete"
                               : (text != nullptr ? text : "not a GIF file");
        return std::nullopt;
    }
    int transparent_index = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
            error = gif_error(gif.get(), reader);
            return std::nullopt;
        }
        if (record == TERMINATE_RECORD_TYPE) {
            error = "the file holds no picture";
            return std::nullopt;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
                error = gif_error(gif.get(), reader);
                return std::nullopt;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                    transparent_index = control.TransparentColor;
                }
            }
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
                    error = gif_error(gif.get(), reader);
                    return std::nullopt;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            error = gif_error(gif.get(), reader);
            return std::nullopt;
        }
        const GifImageDesc& frame = gif->Image;
        if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0) {
            error = "the first frame has an invalid position or size";
            return std::nullopt;
        }
        const uint64_t width = std::max<uint64_t>(uint64_t(std::max(gif->SWidth, 0)),
                                                  uint64_t(frame.Left) + uint64_t(frame.Width));
        const uint64_t height = std::max<uint64_t>(uint64_t(std::max(gif->SHeight, 0)),
                                                   uint64_t(frame.Top) + uint64_t(frame.Height));
        if (!check_decoded_size(width, height, error)) return std::nullopt;
        const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
        if (colours == nullptr || colours->Colors == nullptr) {
            error = "the first frame has no colour table";
            return std::nullopt;
        }

        RgbaImage image = make_blank_image(uint32_t(width), uint32_t(height));
        std::vector<GifPixelType> line(size_t(frame.Width));
        for (uint32_t y : stored_row_order(uint32_t(frame.Height), frame.Interlace)) {
            if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
                error = gif_error(gif.get(), reader);
                return std::nullopt;
            }
            uint8_t* out =
                image.pixels.data() + image.offset(uint32_t(frame.Left), uint32_t(frame.Top) + y);
            for (int x = 0; x < frame.Width; ++x, out += 4) {
                const int index = line[size_t(x)];
                if (index == transparent_index) continue;
                // An index past the colour table shows as black, as browsers do.
                if (index < colours->ColorCount) {
                    const GifColorType& c = colours->Colors[index];
                    out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue;
                }
                out[3] = 255;
            }
        }
        return image;
    }
}

}  // namespace pixveil
