// JPEG XL decoding over libjxl's event-driven decoder, on libjxl's own worker threads.
#include "fileio/jxl_codec.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <memory>
#include <utility>

#include "fileio/decode_size_limit.h"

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

}  // namespace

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
