// GIF over giflib, read only: the first frame, placed on a transparent canvas of the logical
// screen's size (grown to hold the frame if the screen is too small), with the frame's
// transparent colour index, if any, left transparent.
//
// giflib parses the blocks up to the first frame's descriptor; the frame's LZW data is decoded
// here, because giflib refuses minimum code sizes above 8 that the format's 12-bit codes allow
// (up to 11) and that other decoders read. A frame without any colour table shows a grey ramp
// over the indices its code size allows (index i of n is grey i * 255 / (n - 1)): the format
// leaves such a table to the decoder, and a ramp keeps every index distinct and visible, where
// refusing the file would show nothing at all.
#include "fileio/gif_codec.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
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

constexpr const char* kTruncated = "the file ends before the picture is complete";
constexpr int kMaxCodeBits = 12;

// True when the sub-blocks from `position` on end with their terminator inside the file.
bool skip_sub_blocks(std::span<const uint8_t> bytes, size_t position) {
    while (position < bytes.size()) {
        const size_t size = bytes[position];
        if (size == 0) return true;
        position += 1 + size;
    }
    return false;
}

// Decodes the LZW sub-blocks starting at `position` into `pixel_count` colour indices, passing
// each to `emit` in stored order. Codes past the last pixel are ignored, but the blocks must
// be whole: a file cut inside them is cut short, as giflib also judges.
template <typename Emit>
bool decode_lzw(std::span<const uint8_t> bytes, size_t position, int min_code_size,
                size_t pixel_count, Emit emit, std::string& error) {
    const uint32_t clear = 1u << min_code_size, end_of_data = clear + 1;
    std::vector<uint16_t> prefix(1 << kMaxCodeBits), suffix(1 << kMaxCodeBits);
    std::vector<uint16_t> stack(1 << kMaxCodeBits);
    for (uint32_t c = 0; c < clear; ++c)
        suffix[c] = uint16_t(c);
    uint32_t next = clear + 2, width = uint32_t(min_code_size) + 1;
    uint32_t previous = UINT32_MAX;  // none since the last clear code
    uint32_t bits = 0, bit_count = 0;
    size_t block_left = 0, done = 0;
    for (;;) {
        while (bit_count < width) {
            if (block_left == 0) {
                if (position >= bytes.size()) {
                    error = kTruncated;
                    return false;
                }
                block_left = bytes[position++];
                if (block_left == 0) {  // the terminator: no more data
                    if (done >= pixel_count) return true;
                    error = "the picture data ends after " + std::to_string(done) + " of " +
                            std::to_string(pixel_count) + " pixels";
                    return false;
                }
            }
            if (position >= bytes.size()) {
                error = kTruncated;
                return false;
            }
            bits |= uint32_t(bytes[position++]) << bit_count;
            bit_count += 8;
            --block_left;
        }
        const uint32_t code = bits & ((1u << width) - 1);
        bits >>= width, bit_count -= width;
        if (code == clear) {
            next = clear + 2, width = uint32_t(min_code_size) + 1, previous = UINT32_MAX;
            continue;
        }
        if (code == end_of_data) {
            if (done >= pixel_count) {
                if (skip_sub_blocks(bytes, position + block_left)) return true;
                error = kTruncated;
                return false;
            }
            error = "the picture data ends after " + std::to_string(done) + " of " +
                    std::to_string(pixel_count) + " pixels";
            return false;
        }
        if (code > next || (code == next && previous == UINT32_MAX)) {
            error = "the LZW data is corrupt (code " + std::to_string(code) + ")";
            return false;
        }
        // A new entry: the previous string plus the first index of this one (of itself,
        // when the code is the entry being made).
        uint32_t first = 0;
        if (code < next) {
            uint32_t c = code;
            while (c >= clear)
                c = prefix[c];
            first = c;
        } else {
            uint32_t c = previous;
            while (c >= clear)
                c = prefix[c];
            first = c;
        }
        if (previous != UINT32_MAX && next < (1u << kMaxCodeBits)) {
            prefix[next] = uint16_t(previous);
            suffix[next] = uint16_t(first);
            ++next;
            if (next == (1u << width) && width < kMaxCodeBits) ++width;
        }
        // Unwind the string of `code` (now in the table) backwards.
        size_t depth = 0;
        for (uint32_t c = code; c >= clear; c = prefix[c])
            stack[depth++] = suffix[c];
        stack[depth++] = uint16_t(code >= clear ? first : code);
        while (depth > 0 && done < pixel_count)
            emit(stack[--depth], done++);
        if (done >= pixel_count) {
            if (skip_sub_blocks(bytes, position + block_left)) return true;
            error = kTruncated;
            return false;
        }
        previous = code;
    }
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

        // giflib reads the code size byte as the last part of the descriptor; it refuses
        // sizes above 8, which this decoder reads.
        const bool described = DGifGetImageDesc(gif.get()) != GIF_ERROR;
        const size_t data_start = reader.position;
        const int min_code_size = data_start > 0 ? bytes[data_start - 1] : 0;
        if (!described && (reader.overran || min_code_size <= 8)) {
            error = gif_error(gif.get(), reader);
            return std::nullopt;
        }
        if (min_code_size < 1 || min_code_size >= kMaxCodeBits) {
            error = "the LZW minimum code size " + std::to_string(min_code_size) +
                    " is outside 1 to 11";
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

        // The frame's own table, else the global one, else the grey ramp.
        std::vector<std::array<uint8_t, 3>> colours;
        const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
        if (map != nullptr && map->Colors != nullptr) {
            for (int i = 0; i < map->ColorCount; ++i)
                colours.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
        } else {
            const uint32_t count = 1u << std::min(min_code_size, 8);
            for (uint32_t i = 0; i < count; ++i) {
                const auto grey = uint8_t((i * 255 + (count - 1) / 2) / (count - 1));
                colours.push_back({grey, grey, grey});
            }
        }

        RgbaImage image = make_blank_image(uint32_t(width), uint32_t(height));
        const std::vector<uint32_t> rows =
            stored_row_order(uint32_t(frame.Height), frame.Interlace);
        const auto frame_width = uint32_t(frame.Width);
        const auto emit = [&](uint32_t index, size_t n) {
            if (int(index) == transparent_index) return;
            const uint32_t x = uint32_t(frame.Left) + uint32_t(n % frame_width);
            const uint32_t y = uint32_t(frame.Top) + rows[n / frame_width];
            uint8_t* out = image.pixels.data() + image.offset(x, y);
            // An index past the colour table shows as black, as browsers do.
            if (index < colours.size()) {
                out[0] = colours[index][0], out[1] = colours[index][1], out[2] = colours[index][2];
            }
            out[3] = 255;
        };
        if (!decode_lzw(bytes, data_start, min_code_size, size_t(frame_width) * rows.size(), emit,
                        error)) {
            return std::nullopt;
        }
        return image;
    }
}

}  // namespace pixveil
