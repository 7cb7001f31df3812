// JPEG XL decoding over libjxl's event-driven decoder, on libjxl's own worker threads.
#include "fileio/jxl_codec.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "fileio/decode_size_limit.h"
#include "fileio/tiff_ifd_metadata.h"

namespace pixveil {

namespace {

struct DecoderDestroy {
    void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct RunnerDestroy {
    void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};

// 8-bit RGBA, rows without padding: the decoder converts grey and adds opaque alpha itself.
constexpr JxlPixelFormat kRgba8 = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};

uint64_t be(std::span<const uint8_t> b, uint64_t at, int size) {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v = v << 8 | b[at + uint64_t(i)];
    return v;
}

// The boxes of a JPEG XL container that hold the picture itself.
constexpr std::string_view kPictureBoxes[] = {"JXL ", "ftyp", "jxlc", "jxlp", "jxll", "jxli"};

// Walks the top-level boxes of a container; a bare codestream has none.
void capture_boxes(std::span<const uint8_t> f, PictureMetadata& out) {
    static constexpr uint8_t kSignature[12] = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 13, 10, 0x87, 10};
    if (f.size() < 12 || std::memcmp(f.data(), kSignature, 12) != 0) return;
    uint64_t pos = 0;
    while (pos + 8 <= f.size()) {
        uint64_t size = be(f, pos, 4), header = 8;
        const std::string_view type(reinterpret_cast<const char*>(f.data() + pos + 4), 4);
        if (size == 1) {
            if (pos + 16 > f.size()) break;
            size = be(f, pos + 8, 8), header = 16;
        } else if (size == 0) {
            size = f.size() - pos;  // the last box runs to the end
        }
        if (size < header || size > f.size() - pos) {
            out.has_other = true;
            break;
        }
        const std::span<const uint8_t> data = f.subspan(pos + header, size - header);
        if (type == "Exif" && data.size() >= 4 && be(data, 0, 4) <= data.size() - 4) {
            const TiffIfdDescription ifd = describe_tiff_ifd0(data.subspan(4 + be(data, 0, 4)));
            if (!out.resolution) out.resolution = ifd.resolution;
            if (ifd.has_other) out.has_other = true;
        } else if (std::find(std::begin(kPictureBoxes), std::end(kPictureBoxes), type) ==
                   std::end(kPictureBoxes)) {
            out.has_other = true;
        }
        pos += size;
    }
}

bool is_plain_srgb(const JxlColorEncoding& c) {
    return c.color_space == JXL_COLOR_SPACE_RGB && c.white_point == JXL_WHITE_POINT_D65 &&
           c.primaries == JXL_PRIMARIES_SRGB && c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

}  // namespace

void capture_jxl_metadata(std::span<const uint8_t> bytes, PictureMetadata& out) {
    capture_boxes(bytes, out);
    const std::unique_ptr<JxlDecoder, DecoderDestroy> dec(JxlDecoderCreate(nullptr));
    if (!dec ||
        JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS) {
        return;
    }
    JxlDecoderCloseInput(dec.get());
    // Only these two are asked for, and the input is closed: each step gives the next of them,
    // an error or the end.
    JxlBasicInfo info;
    if (JxlDecoderProcessInput(dec.get()) != JXL_DEC_BASIC_INFO ||
        JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) {
        return;
    }
    // The decoder turns the picture by its orientation, so an Exif density is turned with it.
    if (out.resolution && info.orientation >= JXL_ORIENT_TRANSPOSE) {
        std::swap(out.resolution->x, out.resolution->y);
    }
    if (JxlDecoderProcessInput(dec.get()) != JXL_DEC_COLOR_ENCODING) return;
    JxlColorEncoding encoding;
    if (JxlDecoderGetColorAsEncodedProfile(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           &encoding) == JXL_DEC_SUCCESS &&
        is_plain_srgb(encoding)) {
        return;
    }
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0 || size > kMaxColourProfileBytes) {
        return;
    }
    std::vector<uint8_t> profile(size);
    if (JxlDecoderGetColorAsICCProfile(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       profile.data(), size) == JXL_DEC_SUCCESS &&
        is_rgb_icc_profile(profile)) {
        out.icc_profile = std::move(profile);
    }
}

std::optional<RgbaImage> decode_jxl(std::span<const uint8_t> bytes, std::string& error) {
    const std::unique_ptr<JxlDecoder, DecoderDestroy> dec(JxlDecoderCreate(nullptr));
    if (!dec) {
        error = "cannot start the JPEG XL decoder";
        return std::nullopt;
    }
    // libjxl turns the picture by its orientation field unless asked to keep it (the default
    // is to turn), so nothing else may turn it again.
    if (JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(dec.get(), JXL_FALSE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(dec.get(), JXL_TRUE) != JXL_DEC_SUCCESS) {
        error = "cannot set up the JPEG XL decoder";
        return std::nullopt;
    }
    // Worker threads help large photos; without them the decoder runs on this thread.
    const std::unique_ptr<void, RunnerDestroy> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (runner) JxlDecoderSetParallelRunner(dec.get(), JxlThreadParallelRunner, runner.get());

    if (JxlDecoderSetInput(dec.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS) {
        error = "cannot pass the file to the JPEG XL decoder";
        return std::nullopt;
    }
    JxlDecoderCloseInput(dec.get());

    std::optional<RgbaImage> out;
    // Each call consumes input or produces an event; the input is closed, so the decoder ends
    // with success, an error or a request for more input, and the loop cannot run forever.
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec.get());
        switch (status) {
            case JXL_DEC_BASIC_INFO: {
                JxlBasicInfo info;
                if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) {
                    error = "cannot read the JPEG XL header";
                    return std::nullopt;
                }
                // Orientations 5..8 swap the sides of the stored picture.
                const bool swapped = info.orientation >= JXL_ORIENT_TRANSPOSE;
                const uint32_t width = swapped ? info.ysize : info.xsize;
                const uint32_t height = swapped ? info.xsize : info.ysize;
                if (!check_decoded_size(width, height, error)) return std::nullopt;
                out = RgbaImage{width, height, {}};
                break;
            }
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                size_t size = 0;
                if (!out ||
                    JxlDecoderImageOutBufferSize(dec.get(), &kRgba8, &size) != JXL_DEC_SUCCESS ||
                    size != size_t(out->width) * out->height * 4) {
                    error = "the JPEG XL decoder asked for an unexpected buffer size";
                    return std::nullopt;
                }
                out->pixels.resize(size);
                if (JxlDecoderSetImageOutBuffer(dec.get(), &kRgba8, out->pixels.data(), size) !=
                    JXL_DEC_SUCCESS) {
                    error = "the JPEG XL decoder refused the picture buffer";
                    return std::nullopt;
                }
                break;
            }
            case JXL_DEC_FULL_IMAGE:
                // The first frame is the picture; later frames of an animation are not read.
                if (out && !out->pixels.empty()) return out;
                error = "the JPEG XL decoder gave a frame without a buffer";
                return std::nullopt;
            case JXL_DEC_SUCCESS:
                error = "the JPEG XL file holds no picture";
                return std::nullopt;
            case JXL_DEC_NEED_MORE_INPUT:
                error = "the file ends before the picture is complete";
                return std::nullopt;
            case JXL_DEC_ERROR:
                error = "the JPEG XL data is damaged or not JPEG XL";
                return std::nullopt;
            default:
                // Events that were not subscribed to are not delivered; anything else is
                // skipped over and decoding goes on.
                break;
        }
    }
}

}  // namespace pixveil
