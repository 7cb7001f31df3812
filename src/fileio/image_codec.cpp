// Chooses a codec by file-name extension (ASCII case ignored, content never examined) and
// runs it. Each codec lives in its own *_codec.cpp over a Debian library; adding a format is
// one line in kCodecs below (its decoder must check the size with check_decoded_size before
// allocating the picture).
#include "fileio/image_codec.h"

#include <algorithm>
#include <cassert>

#include "fileio/bmp_codec.h"
#include "fileio/escaped_text.h"
#include "fileio/gif_codec.h"
#include "fileio/heif_codec.h"
#include "fileio/jpeg_codec.h"
#include "fileio/jxl_codec.h"
#include "fileio/netpbm_codec.h"
#include "fileio/png_codec.h"
#include "fileio/qoi_codec.h"
#include "fileio/tga_codec.h"
#include "fileio/tiff_codec.h"
#include "fileio/webp_codec.h"

namespace pixveil {

namespace {

using DecodeFunction = std::optional<RgbaImage>(std::span<const uint8_t>, std::string&,
                                                ProgressSpan);
// A decoder that can publish its rows as they become final (row_publication.h).
using PublishingDecodeFunction = std::optional<RgbaImage>(std::span<const uint8_t>, std::string&,
                                                          ProgressSpan, RowPublication*);
using EncodeFunction = bool(const RgbaImage&, const EncoderMetadata&, std::vector<uint8_t>&,
                            std::string&, ProgressSpan);

// A codec that cannot tell how far it has come, in the table beside those that can.
template <auto Decode>
std::optional<RgbaImage> silent(std::span<const uint8_t> bytes, std::string& error, ProgressSpan) {
    return Decode(bytes, error);
}
template <auto Encode>
bool silent(const RgbaImage& image, const EncoderMetadata&, std::vector<uint8_t>& out,
            std::string& error, ProgressSpan) {
    return Encode(image, out, error);
}
// An encoder that reports its progress but writes no metadata.
template <bool (*Encode)(const RgbaImage&, std::vector<uint8_t>&, std::string&, ProgressSpan)>
bool plain(const RgbaImage& image, const EncoderMetadata&, std::vector<uint8_t>& out,
           std::string& error, ProgressSpan progress) {
    return Encode(image, out, error, progress);
}
bool bmp(const RgbaImage& image, const EncoderMetadata& metadata, std::vector<uint8_t>& out,
         std::string& error, ProgressSpan) {
    return encode_bmp(image, metadata, out, error);
}
bool avif(const RgbaImage& image, const EncoderMetadata& metadata, std::vector<uint8_t>& out,
          std::string& error, ProgressSpan) {
    return encode_avif(image, metadata, out, error);
}

struct CodecEntry {
    std::string_view extension;  // lower case, without the dot
    std::string_view format_name;
    DecodeFunction* decode;
    EncodeFunction* encode;  // nullptr: the format is read-only
    AlphaChannel alpha;      // what `encode` does with the alpha byte
    // `decode` publishing its rows; nullptr for a decoder that does not write its rows from
    // the top, once each, into the buffer it returns.
    PublishingDecodeFunction* decode_publishing = nullptr;
};

constexpr AlphaChannel kKept = AlphaChannel::Kept;
constexpr AlphaChannel kDropped = AlphaChannel::Dropped;

constexpr CodecEntry kCodecs[] = {
    {"jpg", "JPEG", decode_jpeg, plain<encode_jpeg>, kDropped, decode_jpeg},
    {"jpeg", "JPEG", decode_jpeg, plain<encode_jpeg>, kDropped, decode_jpeg},
    {"png", "PNG", decode_png, plain<encode_png>, kKept, decode_png},
    {"webp", "WebP", decode_webp, plain<encode_webp>, kKept},
    {"bmp", "BMP", silent<decode_bmp>, bmp, kKept},
    {"tga", "TGA", silent<decode_tga>, silent<encode_tga>, kKept},
    {"tif", "TIFF", decode_tiff, encode_tiff, kKept},
    {"tiff", "TIFF", decode_tiff, encode_tiff, kKept},
    {"pbm", "PBM", silent<decode_netpbm>, silent<encode_pbm>, kDropped},
    {"pgm", "PGM", silent<decode_netpbm>, silent<encode_pgm>, kDropped},
    {"ppm", "PPM", silent<decode_netpbm>, silent<encode_ppm>, kDropped},
    {"pnm", "PNM", silent<decode_netpbm>, silent<encode_ppm>, kDropped},
    {"pam", "PAM", silent<decode_netpbm>, silent<encode_pam>, kKept},
    {"qoi", "QOI", silent<decode_qoi>, silent<encode_qoi>, kKept},
    {"gif", "GIF", silent<decode_gif>, nullptr, kKept},
    {"heic", "HEIF", decode_heif, nullptr, kKept},
    {"heif", "HEIF", decode_heif, nullptr, kKept},
    // Written with alpha whenever the picture has any transparency, as RGB only when opaque.
    {"avif", "AVIF", decode_heif, avif, kKept},
    {"jxl", "JPEG XL", silent<decode_jxl>, nullptr, kKept},
};

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return lower;
}

const CodecEntry* find_codec(std::string_view extension) {
    const std::string lower = ascii_lower(extension);
    const auto* it = std::find_if(std::begin(kCodecs), std::end(kCodecs),
                                  [&](const CodecEntry& c) { return c.extension == lower; });
    return it == std::end(kCodecs) ? nullptr : it;
}

std::string unsupported_format_message(std::string_view extension) {
    if (extension.empty()) return "unsupported image format: the file name has no extension";
    return "unsupported image format: \"." + escaped_text(extension) + "\"";
}

}  // namespace

std::optional<RgbaImage> decode_image(std::span<const uint8_t> bytes, std::string_view extension,
                                      std::string& error, ProgressSpan progress,
                                      RowPublication* rows) {
    const CodecEntry* codec = find_codec(extension);
    // A decoder that publishes nothing says so at once, so that no reader waits for rows.
    if (rows != nullptr && (codec == nullptr || codec->decode_publishing == nullptr)) {
        rows->withdraw();
        rows = nullptr;
    }
    if (codec == nullptr) {
        error = unsupported_format_message(extension);
        return std::nullopt;
    }
    const std::string prefix = "cannot decode the " + std::string(codec->format_name) + " file: ";
    if (bytes.empty()) {
        if (rows != nullptr) rows->withdraw();
        error = prefix + "the file is empty";
        return std::nullopt;
    }
    std::string reason;
    std::optional<RgbaImage> image = rows != nullptr && codec->decode_publishing != nullptr
                                         ? codec->decode_publishing(bytes, reason, progress, rows)
                                         : codec->decode(bytes, reason, progress);
    if (!image) {
        error = prefix + (reason.empty() ? "unknown decoder error" : reason);
        return std::nullopt;
    }
    assert(image->width > 0 && image->height > 0 &&
           image->pixels.size() == size_t(image->width) * image->height * 4 &&
           "a decoder returned a picture whose buffer does not match its size");
    return image;
}

bool encode_image(const RgbaImage& image, std::string_view extension, std::vector<uint8_t>& out,
                  std::string& error, ProgressSpan progress, const EncoderMetadata& metadata) {
    const CodecEntry* codec = find_codec(extension);
    if (codec == nullptr) {
        error = unsupported_format_message(extension);
        return false;
    }
    if (codec->encode == nullptr) {
        error = "the " + std::string(codec->format_name) + " format cannot be written";
        return false;
    }
    const std::string prefix = "cannot encode a " + std::string(codec->format_name) + " file: ";
    if (image.width == 0 || image.height == 0) {
        error = prefix + "the picture has no pixels";
        return false;
    }
    if (image.pixels.size() != uint64_t(image.width) * image.height * 4) {
        error = prefix + "the pixel buffer does not match the picture's size";
        return false;
    }
    out.clear();
    std::string reason;
    if (!codec->encode(image, metadata, out, reason, progress)) {
        out.clear();
        error = prefix + (reason.empty() ? "unknown encoder error" : reason);
        return false;
    }
    return true;
}

AlphaChannel encoder_alpha_channel(std::string_view extension) {
    const CodecEntry* codec = find_codec(extension);
    return codec == nullptr ? AlphaChannel::Kept : codec->alpha;
}

}  // namespace pixveil
