// TGA over stb_image (reading: colour-mapped, true-colour and grey, raw or run-length coded)
// and stb_image_write (writing: 32-bit run-length coded true colour with alpha).
#include "fileio/tga_codec.h"

// This file's own static copy of stb_image, built for TGA alone: stb_image would otherwise
// pick a decoder by looking at the content.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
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

std::optional<RgbaImage> decode_tga(std::span<const uint8_t> bytes, std::string& error) {
    // A run-length packet of two bytes covers at most 128 pixels.
    constexpr uint64_t kMaxPixelsPerByte = 64;
    return decode_with_stb<stbi_io_callbacks>(
        bytes, kMaxPixelsPerByte, stbi_info_from_callbacks, stbi_load_from_callbacks,
        [] { return std::string(stbi_failure_reason()); }, stbi_image_free, error);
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
