// Shared body of the decoder fuzz targets: decode the input under one extension, check that
// a success is a well-formed picture, and for small pictures in a lossless writable format,
// that encoding and decoding it again gives the same picture. The input's colour and density
// are captured as an open captures them, whatever the decoder made of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "fileio/image_codec.h"
#include "fileio/picture_metadata.h"

namespace pixveil {

inline void fuzz_check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline int fuzz_decode(const uint8_t* data, size_t size, std::string_view extension,
                       std::string_view lossless_extension = {}) {
    const PictureMetadata metadata =
        capture_picture_metadata(std::span<const uint8_t>(data, size), extension, 6);
    fuzz_check(metadata.icc_profile.empty() || is_rgb_icc_profile(metadata.icc_profile),
               "only an RGB profile is kept");
    fuzz_check(metadata.icc_profile.size() <= kMaxColourProfileBytes, "the profile limit holds");
    fuzz_check(!metadata.resolution || (metadata.resolution->x > 0 && metadata.resolution->y > 0),
               "a density is positive");
    std::string error;
    const std::optional<RgbaImage> image =
        decode_image(std::span<const uint8_t>(data, size), extension, error);
    if (!image) {
        fuzz_check(!error.empty(), "a failed decode gives a message");
        return 0;
    }
    fuzz_check(image->width > 0 && image->height > 0, "a decoded picture is not empty");
    fuzz_check(image->pixels.size() == size_t(image->width) * image->height * 4,
               "the pixel buffer matches the size");
    fuzz_check(image->pixels.size() <= kMaxDecodedBytes, "the size limit holds");
    if (!lossless_extension.empty() && image->pixels.size() <= (256u << 10)) {
        std::vector<uint8_t> encoded;
        fuzz_check(encode_image(*image, lossless_extension, encoded, error), "re-encoding works");
        const std::optional<RgbaImage> again = decode_image(encoded, lossless_extension, error);
        fuzz_check(again.has_value() && *again == *image, "a lossless round trip is exact");
    }
    return 0;
}

}  // namespace pixveil
