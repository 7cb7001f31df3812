// TGA over stb_image (reading: colour-mapped, true-colour and grey, raw or run-length coded)
// and stb_image_write (writing: 32-bit run-length coded true colour with alpha). The header is
// checked here first, so that a file of another kind is named for what it holds, and the
// right-to-left origin bit, which stb_image ignores, is applied after decoding.
#include "fileio/tga_codec.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

// This file's own static copy of stb_image, built for TGA alone: stb_image would otherwise
// pick a decoder by looking at the content.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
// stb_image fills its output from the file byte by byte; where a file ends early, bytes it
// does not write must not show what the heap held before. Its buffers start as zeros.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "fileio/stb_memory_reader.h"
#include "fileio/stb_memory_writer.h"

namespace pixveil {

namespace {

constexpr size_t kHeaderBytes = 18;
constexpr uint8_t kRightToLeft = 0x10;  // image descriptor: columns stored right to left

bool is_one_of(uint8_t value, std::initializer_list<uint8_t> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// The header fields that tell a TGA file from anything else, each named when it is wrong.
bool check_header(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() < kHeaderBytes) {
        error = "the file is " + std::to_string(bytes.size()) +
                " bytes long, shorter than a TGA header (18 bytes)";
        return false;
    }
    const uint8_t colour_map_type = bytes[1], image_type = bytes[2];
    const uint8_t map_entry_bits = bytes[7], pixel_bits = bytes[16];
    const std::string found = "not a TGA file: ";
    if (colour_map_type > 1) {
        error = found + "colour map type " + std::to_string(colour_map_type) + " is not 0 or 1";
        return false;
    }
    const bool mapped = image_type == 1 || image_type == 9;
    if (!is_one_of(image_type, {1, 2, 3, 9, 10, 11})) {
        error =
            found + "image type " + std::to_string(image_type) + " is none of 1 to 3 and 9 to 11";
        return false;
    }
    if (mapped != (colour_map_type == 1)) {
        error = found + "image type " + std::to_string(image_type) + " with colour map type " +
                std::to_string(colour_map_type);
        return false;
    }
    if (mapped && !is_one_of(map_entry_bits, {8, 15, 16, 24, 32})) {
        error = found + "a colour map entry of " + std::to_string(map_entry_bits) + " bits";
        return false;
    }
    if (mapped ? !is_one_of(pixel_bits, {8, 16}) : !is_one_of(pixel_bits, {8, 15, 16, 24, 32})) {
        error = found + std::to_string(pixel_bits) + " bits per pixel for image type " +
                std::to_string(image_type);
        return false;
    }
    return true;
}

// Uncompressed pixels are copied from the file a row at a time, and stb_image does not notice
// when the last row comes up short: the file must hold every byte of them.
bool check_uncompressed_length(std::span<const uint8_t> bytes, std::string& error) {
    const uint8_t image_type = bytes[2];
    if (image_type >= 9) return true;  // run-length coded: each packet is read byte by byte
    const auto le16 = [&](size_t at) { return uint64_t(bytes[at] | bytes[at + 1] << 8); };
    const uint64_t id_bytes = bytes[0];
    const uint64_t map_bytes = bytes[1] == 1 ? le16(5) * ((uint64_t(bytes[7]) + 7) / 8) : 0;
    const uint64_t pixel_bytes = le16(12) * le16(14) * ((uint64_t(bytes[16]) + 7) / 8);
    const uint64_t needed = kHeaderBytes + id_bytes + map_bytes + pixel_bytes;
    if (bytes.size() < needed) {
        error = "the file ends before the picture is complete (" + std::to_string(bytes.size()) +
                " of " + std::to_string(needed) + " bytes)";
        return false;
    }
    return true;
}

void mirror_rows(RgbaImage& image) {
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = image.pixels.data() + image.offset(0, y);
        for (uint32_t left = 0, right = image.width - 1; left < right; ++left, --right)
            std::swap_ranges(row + size_t(left) * 4, row + size_t(left) * 4 + 4,
                             row + size_t(right) * 4);
    }
}

}  // namespace

std::optional<RgbaImage> decode_tga(std::span<const uint8_t> bytes, std::string& error) {
    if (!check_header(bytes, error) || !check_uncompressed_length(bytes, error)) {
        return std::nullopt;
    }
    // A run-length packet of two bytes covers at most 128 pixels.
    constexpr uint64_t kMaxPixelsPerByte = 64;
    std::optional<RgbaImage> image = decode_with_stb<stbi_io_callbacks>(
        bytes, kMaxPixelsPerByte, stbi_info_from_callbacks, stbi_load_from_callbacks,
        [] { return std::string(stbi_failure_reason()); }, stbi_image_free, error);
    if (image && (bytes[17] & kRightToLeft) != 0) mirror_rows(*image);
    return image;
}

bool encode_tga(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error) {
    // The header stores width and height in 16 bits.
    if (image.width > 65535 || image.height > 65535) {
        error = "TGA pictures are at most 65535 pixels wide and high";
        return false;
    }
    if (!stbi_write_tga_to_func(append_stb_output, &out, int(image.width), int(image.height), 4,
                                image.pixels.data())) {
        error = "the encoder failed";
        return false;
    }
    return true;
}

}  // namespace pixveil
