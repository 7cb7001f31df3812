// BMP over stb_image (reading: 1 to 32 bits per pixel, bit fields, top-down and bottom-up;
// a 32-bit file whose alpha bytes are all 0 counts as opaque) and stb_image_write (writing:
// 32-bit BGRA with a version 4 header, so alpha survives).
#include "fileio/bmp_codec.h"

// This file's own static copy of stb_image, built for BMP alone: stb_image would otherwise
// pick a decoder by looking at the content.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "fileio/stb_memory_reader.h"
#include "fileio/stb_memory_writer.h"

namespace pixveil {

std::optional<RgbaImage> decode_bmp(std::span<const uint8_t> bytes, std::string& error) {
    // Uncompressed rows (stb_image reads no RLE BMP) hold at least one bit per pixel.
    constexpr uint64_t kMaxPixelsPerByte = 8;
    return decode_with_stb<stbi_io_callbacks>(
        bytes, kMaxPixelsPerByte, stbi_info_from_callbacks, stbi_load_from_callbacks,
        [] { return std::string(stbi_failure_reason()); }, stbi_image_free, error);
}

bool encode_bmp(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error) {
    // The header stores the file size in 32 bits, and stb_image_write counts in int.
    if (uint64_t(image.width) * image.height * 4 > uint64_t(INT32_MAX) - 1024) {
        error = "the picture is too large for a BMP file";
        return false;
    }
    if (!stbi_write_bmp_to_func(append_stb_output, &out, int(image.width), int(image.height), 4,
                                image.pixels.data())) {
        error = "the encoder failed";
        return false;
    }
    return true;
}

}  // namespace pixveil
