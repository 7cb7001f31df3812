// Feeds a byte span to stb_image through its callback interface and notices when the decoder
// asks for bytes past the end. stb_image pads missing data with zeros and reports success,
// so without this a truncated BMP or TGA file would open as a partly black picture. A block
// it copies with one read and does not check, as it does the rows of an uncompressed TGA,
// can come up short at the very end without a later read noticing: the codec checks such
// lengths itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "editing/rgba_image.h"
#include "fileio/decode_size_limit.h"

namespace pixveil {

struct StbMemoryReader {
    std::span<const uint8_t> bytes;
    size_t position = 0;
    bool overran = false;  // the decoder wanted data beyond the end

    // The three callbacks of stbi_io_callbacks.
    static int read(void* user, char* data, int size) {
        auto* reader = static_cast<StbMemoryReader*>(user);
        if (size <= 0) return 0;
        if (reader->position >= reader->bytes.size()) {
            reader->overran = true;
            return 0;
        }
        const size_t count = std::min(size_t(size), reader->bytes.size() - reader->position);
        std::memcpy(data, reader->bytes.data() + reader->position, count);
        reader->position += count;
        return int(count);
    }
    static void skip(void* user, int n) {
        auto* reader = static_cast<StbMemoryReader*>(user);
        if (n < 0) {
            const size_t back = std::min(size_t(-int64_t(n)), reader->position);
            reader->position -= back;
            return;
        }
        if (reader->bytes.size() - std::min(reader->position, reader->bytes.size()) < size_t(n)) {
            reader->overran = true;
            reader->position = reader->bytes.size();
            return;
        }
        reader->position += size_t(n);
    }
    static int eof(void* user) {
        auto* reader = static_cast<StbMemoryReader*>(user);
        return reader->position >= reader->bytes.size() ? 1 : 0;
    }
};

// Decodes with one stb_image format compiled into the calling file. The functions are passed
// in because each codec file has its own static copy of stb_image, limited to its format.
// `max_pixels_per_byte` is the most pixels the format can pack into one byte of the file: a
// header that promises more than the file can hold is refused before anything is decoded.
template <typename Callbacks, typename InfoFunction, typename LoadFunction, typename ReasonFunction,
          typename FreeFunction>
std::optional<RgbaImage> decode_with_stb(std::span<const uint8_t> bytes,
                                         uint64_t max_pixels_per_byte, InfoFunction info,
                                         LoadFunction load, ReasonFunction reason,
                                         FreeFunction free_pixels, std::string& error) {
    if (bytes.size() > size_t(INT32_MAX)) {
        error = "the file is larger than 2 GiB";
        return std::nullopt;
    }
    const Callbacks callbacks{&StbMemoryReader::read, &StbMemoryReader::skip,
                              &StbMemoryReader::eof};
    int width = 0, height = 0, channels = 0;
    StbMemoryReader header_reader{bytes};
    if (!info(&callbacks, &header_reader, &width, &height, &channels)) {
        error = reason();
        return std::nullopt;
    }
    // stb_image reports 32-bit unsigned header fields through int.
    const uint64_t header_width = uint32_t(width), header_height = uint32_t(height);
    if (!check_decoded_size(header_width, header_height, error)) return std::nullopt;
    if (header_width * header_height / max_pixels_per_byte > bytes.size()) {
        error = "the file is too short for a picture of " + std::to_string(header_width) + " x " +
                std::to_string(header_height) + " pixels";
        return std::nullopt;
    }

    StbMemoryReader reader{bytes};
    unsigned char* pixels = load(&callbacks, &reader, &width, &height, &channels, 4);
    if (pixels == nullptr) {
        error = reader.overran ? "the file ends before the picture is complete" : reason();
        return std::nullopt;
    }
    std::optional<RgbaImage> image;
    if (reader.overran) {
        error = "the file ends before the picture is complete";
    } else {
        image = RgbaImage{uint32_t(width), uint32_t(height), {}};
        image->pixels.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    }
    free_pixels(pixels);
    return image;
}

}  // namespace pixveil
