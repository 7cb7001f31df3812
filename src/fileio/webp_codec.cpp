// WebP over libwebp. Decoding reads lossy and lossless still pictures and the first frame of
// an animation; encoding writes lossless WebP with libwebp's fastest lossless preset, keeping
// the colour of fully transparent pixels.
#include "fileio/webp_codec.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "editing/picture_memory.h"
#include "fileio/decode_size_limit.h"

namespace pixveil {

namespace {

// Lossless preset 0 is libwebp's fastest: on a noisy 24-megapixel photo it takes about a
// second and a half where the default lossless settings take many times longer.
constexpr int kLosslessPreset = 0;

std::string status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OK:
            return "no error";
        case VP8_STATUS_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_STATUS_INVALID_PARAM:
            return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "the data is not a valid WebP bitstream";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "the file uses a WebP feature that is not supported";
        case VP8_STATUS_SUSPENDED:
            return "decoding was suspended";
        case VP8_STATUS_USER_ABORT:
            return "decoding was aborted";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "the file ends before the picture is complete";
    }
    return "unknown WebP error " + std::to_string(int(status));
}

std::string encoding_error_text(WebPEncodingError code) {
    switch (code) {
        case VP8_ENC_OK:
            return "no error";
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_ENC_ERROR_NULL_PARAMETER:
        case VP8_ENC_ERROR_INVALID_CONFIGURATION:
            return "invalid encoder settings";
        case VP8_ENC_ERROR_BAD_DIMENSION:
            return "WebP pictures are at most " + std::to_string(WEBP_MAX_DIMENSION) +
                   " pixels wide and high";
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
        case VP8_ENC_ERROR_PARTITION_OVERFLOW:
            return "the encoded data is too large";
        case VP8_ENC_ERROR_BAD_WRITE:
            return "the encoded data could not be written";
        case VP8_ENC_ERROR_FILE_TOO_BIG:
            return "the encoded file would exceed 4 GiB";
        case VP8_ENC_ERROR_USER_ABORT:
            return "encoding was aborted";
        case VP8_ENC_ERROR_LAST:
            break;
    }
    return "unknown WebP encoder error " + std::to_string(int(code));
}

// The first frame of an animation, composed on its canvas as a viewer shows it.
std::optional<RgbaImage> decode_first_frame(std::span<const uint8_t> bytes, std::string& error) {
    const WebPData data{bytes.data(), bytes.size()};
    // The canvas size is read with the demuxer first: the animation decoder allocates its
    // canvas as soon as it is created.
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) {
        error = "the animation container is damaged or incomplete";
        return std::nullopt;
    }
    const uint32_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    const uint32_t height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    WebPDemuxDelete(demux);
    if (!check_decoded_size(width, height, error)) return std::nullopt;

    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        error = "cannot start the WebP animation decoder";
        return std::nullopt;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        error = "the animation is damaged or incomplete";
        return std::nullopt;
    }
    uint8_t* frame = nullptr;
    int timestamp = 0;
    std::optional<RgbaImage> image;
    if (WebPAnimDecoderGetNext(decoder, &frame, &timestamp) && frame != nullptr) {
        try {
            image = RgbaImage{width, height, {}};
            image->pixels.assign(frame, frame + size_t(width) * height * 4);
        } catch (const std::bad_alloc&) {
            WebPAnimDecoderDelete(decoder);
            throw;
        }
    } else {
        error = "the first frame of the animation cannot be decoded";
    }
    WebPAnimDecoderDelete(decoder);
    return image;
}

// How many pieces a still picture is fed to the decoder in when progress is wanted: the rows
// done are looked at after each.
constexpr size_t kDecodePieces = 100;

// Decodes into `config`'s output the way WebPDecode does, but fed piece by piece through the
// incremental decoder, reporting the rows finished after each piece.
VP8StatusCode decode_in_pieces(std::span<const uint8_t> bytes, WebPDecoderConfig& config,
                               ProgressSpan progress) {
    WebPIDecoder* decoder = WebPIDecode(nullptr, 0, &config);
    if (decoder == nullptr) return VP8_STATUS_OUT_OF_MEMORY;
    const size_t piece = std::max<size_t>(1, bytes.size() / kDecodePieces);
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    for (size_t fed = 0; fed < bytes.size() && status == VP8_STATUS_SUSPENDED;) {
        fed = std::min(bytes.size(), fed + piece);
        // The whole buffer read so far is handed over each time, so nothing is copied.
        status = WebPIUpdate(decoder, bytes.data(), fed);
        int rows = 0;
        if (WebPIDecGetRGB(decoder, &rows, nullptr, nullptr, nullptr) != nullptr && rows > 0) {
            progress.report(uint64_t(rows), uint64_t(config.input.height));
        }
    }
    WebPIDelete(decoder);
    // Out of data with rows still missing: the file is cut short.
    return status == VP8_STATUS_SUSPENDED ? VP8_STATUS_NOT_ENOUGH_DATA : status;
}

// The encoder's progress hook: `picture->user_data` is the span to report into.
int report_encoding_progress(int percent, const WebPPicture* picture) {
    static_cast<const ProgressSpan*>(picture->user_data)->report(uint64_t(percent), 100);
    return 1;  // go on
}

}  // namespace

std::optional<RgbaImage> decode_webp(std::span<const uint8_t> bytes, std::string& error,
                                     ProgressSpan progress) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        error = "cannot start the WebP decoder (library version mismatch)";
        return std::nullopt;
    }
    VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
    if (status != VP8_STATUS_OK) {
        error = status_text(status);
        return std::nullopt;
    }
    if (config.input.has_animation) return decode_first_frame(bytes, error);
    if (!check_decoded_size(uint32_t(config.input.width), uint32_t(config.input.height), error)) {
        return std::nullopt;
    }
    RgbaImage image{uint32_t(config.input.width), uint32_t(config.input.height), {}};
    resize_picture_bytes(image.pixels, size_t(image.width) * image.height * 4);
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.data();
    config.output.u.RGBA.stride = int(image.width * 4);
    config.output.u.RGBA.size = image.pixels.size();
    status = progress.active() ? decode_in_pieces(bytes, config, progress)
                               : WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        error = status_text(status);
        return std::nullopt;
    }
    return image;
}

bool encode_webp(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error,
                 ProgressSpan progress) {
    if (image.width > WEBP_MAX_DIMENSION || image.height > WEBP_MAX_DIMENSION) {
        error = encoding_error_text(VP8_ENC_ERROR_BAD_DIMENSION);
        return false;
    }
    WebPConfig config;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, kLosslessPreset)) {
        error = "cannot set up the WebP encoder (library version mismatch)";
        return false;
    }
    // Keep RGB under alpha 0: lossless means every byte comes back as it was.
    config.exact = 1;
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) {
        error = "cannot set up the WebP encoder (library version mismatch)";
        return false;
    }
    picture.use_argb = 1;
    picture.width = int(image.width);
    picture.height = int(image.height);
    if (!WebPPictureImportRGBA(&picture, image.pixels.data(), int(image.width * 4))) {
        WebPPictureFree(&picture);
        error = encoding_error_text(picture.error_code);
        return false;
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (progress.active()) {
        picture.progress_hook = report_encoding_progress;
        picture.user_data = &progress;
    }
    const bool encoded = WebPEncode(&config, &picture) != 0;
    try {
        if (encoded) {
            out.assign(writer.mem, writer.mem + writer.size);
        } else {
            error = encoding_error_text(picture.error_code);
        }
    } catch (const std::bad_alloc&) {
        WebPMemoryWriterClear(&writer);
        WebPPictureFree(&picture);
        throw;
    }
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&picture);
    return encoded;
}

}  // namespace pixveil
