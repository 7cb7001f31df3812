// QOI over the reference qoi.h. Its decoder neither reports why it fails nor notices a stream
// cut short (it repeats the last pixel to the end), so the header and the end marker are
// checked here first.
#include "fileio/qoi_codec.h"

#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>

#include <cstdlib>
#include <cstring>

#include "fileio/decode_size_limit.h"

namespace pixveil {

namespace {

constexpr size_t kHeaderSize = 14;
constexpr uint8_t kEndMarker[8] = {0, 0, 0, 0, 0, 0, 0, 1};

uint32_t read_big_endian_32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

std::optional<RgbaImage> decode_qoi(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), "qoif", 4) != 0) {
        error = "not a QOI file (the \"qoif\" signature is missing)";
        return std::nullopt;
    }
    const uint32_t width = read_big_endian_32(bytes.data() + 4);
    const uint32_t height = read_big_endian_32(bytes.data() + 8);
    const uint8_t channels = bytes[12];
    const uint8_t colour_space = bytes[13];
    if ((channels != 3 && channels != 4) || colour_space > 1) {
        error = "the header is invalid (channels " + std::to_string(channels) + ", colour space " +
                std::to_string(colour_space) + ")";
        return std::nullopt;
    }
    if (!check_decoded_size(width, height, error)) return std::nullopt;
    if (bytes.size() < kHeaderSize + sizeof kEndMarker ||
        std::memcmp(bytes.data() + bytes.size() - sizeof kEndMarker, kEndMarker,
                    sizeof kEndMarker) != 0) {
        error = "the file ends before the picture is complete (no end marker)";
        return std::nullopt;
    }
    // One run chunk of one byte covers at most 62 pixels: a header promising more than the
    // chunks can hold is refused before the picture is allocated.
    const uint64_t chunk_bytes = bytes.size() - kHeaderSize - sizeof kEndMarker;
    if (uint64_t(width) * height > chunk_bytes * 62) {
        error = "the file is too short for a picture of " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels";
        return std::nullopt;
    }
    if (bytes.size() > size_t(INT32_MAX)) {
        error = "the file is larger than 2 GiB";
        return std::nullopt;
    }
    qoi_desc desc{};
    void* pixels = qoi_decode(bytes.data(), int(bytes.size()), &desc, 4);
    if (pixels == nullptr) {
        error = "the picture data is invalid";
        return std::nullopt;
    }
    RgbaImage image{desc.width, desc.height, {}};
    const auto* begin = static_cast<const uint8_t*>(pixels);
    image.pixels.assign(begin, begin + size_t(desc.width) * desc.height * 4);
    std::free(pixels);
    return image;
}

bool encode_qoi(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error) {
    const qoi_desc desc{image.width, image.height, 4, QOI_SRGB};
    int length = 0;
    void* encoded = qoi_encode(image.pixels.data(), &desc, &length);
    if (encoded == nullptr) {
        error = "the picture is too large for the QOI encoder";
        return false;
    }
    const auto* begin = static_cast<const uint8_t*>(encoded);
    out.assign(begin, begin + length);
    std::free(encoded);
    return true;
}

}  // namespace pixveil
