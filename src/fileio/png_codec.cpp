// PNG over libspng. Decoding expands palettes, grey and tRNS to RGBA and scales 16-bit
// samples with rounding; encoding writes colour type 6 at 8 bits with a fast zlib level and
// the encoder's adaptive choice of row filters.
#include "fileio/png_codec.h"

#include <spng.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>

#include "fileio/decode_size_limit.h"
#include "fileio/sample_scaling.h"

namespace pixveil {

namespace {

// zlib's fastest level, with run-length matching only: on filtered photo rows, LZ77's longer
// matches are rare, so this is both faster and smaller there (24 MP noisy photo: 46.7 MiB
// against 53.6 MiB with the default strategy), and mosaic blocks still become long runs.
constexpr int kCompressionLevel = 1;
constexpr int kCompressionStrategy = Z_RLE;
// Ancillary chunks above this size are refused rather than buffered (text, ICC, Exif).
constexpr size_t kChunkSizeLimit = size_t(64) << 20;
constexpr size_t kChunkCacheLimit = size_t(128) << 20;

struct SpngContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextDeleter>;

// Adam7 pass geometry: first column and column step of each of the seven passes.
constexpr uint32_t kPassFirstColumn[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr uint32_t kPassColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};

// Decodes a 16-bit picture row by row through a 16-bit row buffer, so the 8-bit result is
// the only picture-sized buffer. Interlaced rows carry only their pass's columns.
bool decode_16_bit_rows(spng_ctx* ctx, const spng_ihdr& ihdr, RgbaImage& image,
                        std::string& error) {
    int rc = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA16,
                               SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    if (rc != 0) {
        error = spng_strerror(rc);
        return false;
    }
    std::vector<uint16_t> row(size_t(image.width) * 4);
    const bool interlaced = ihdr.interlace_method == SPNG_INTERLACE_ADAM7;
    for (;;) {
        spng_row_info info{};
        rc = spng_get_row_info(ctx, &info);
        if (rc == SPNG_EOI) break;
        if (rc == 0) rc = spng_decode_row(ctx, row.data(), row.size() * sizeof(uint16_t));
        if (rc != 0 && rc != SPNG_EOI) {
            error = spng_strerror(rc);
            return false;
        }
        if (info.row_num >= image.height) {
            error = "the decoder reported a row outside the picture";
            return false;
        }
        const uint32_t first = interlaced ? kPassFirstColumn[info.pass] : 0;
        const uint32_t step = interlaced ? kPassColumnStep[info.pass] : 1;
        uint8_t* out = image.pixels.data() + image.offset(0, info.row_num);
        for (uint32_t x = first; x < image.width; x += step) {
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = scale_16_to_8(row[x * 4 + c]);
        }
        if (rc == SPNG_EOI) break;
    }
    return true;
}

}  // namespace

std::optional<RgbaImage> decode_png(std::span<const uint8_t> bytes, std::string& error) {
    SpngContext ctx(spng_ctx_new(0));
    if (!ctx) {
        error = "cannot start the PNG decoder";
        return std::nullopt;
    }
    spng_set_chunk_limits(ctx.get(), kChunkSizeLimit, kChunkCacheLimit);
    int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    if (rc == 0) rc = spng_get_ihdr(ctx.get(), &ihdr);
    if (rc != 0) {
        error = spng_strerror(rc);
        return std::nullopt;
    }
    if (!check_decoded_size(ihdr.width, ihdr.height, error)) return std::nullopt;

    RgbaImage image{ihdr.width, ihdr.height, {}};
    image.pixels.resize(size_t(image.width) * image.height * 4);
    if (ihdr.bit_depth == 16) {
        if (!decode_16_bit_rows(ctx.get(), ihdr, image, error)) return std::nullopt;
    } else {
        rc = spng_decode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_RGBA8,
                               SPNG_DECODE_TRNS);
        if (rc != 0) {
            error = spng_strerror(rc);
            return std::nullopt;
        }
    }
    // The decoder stops when the compressed stream ends; reading on to the end chunk checks
    // the last image data chunk's CRC and notices a file cut off after the pixels.
    rc = spng_decode_chunks(ctx.get());
    if (rc != 0) {
        error = spng_strerror(rc);
        return std::nullopt;
    }
    return image;
}

bool encode_png(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error) {
    SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) {
        error = "cannot start the PNG encoder";
        return false;
    }
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, kCompressionStrategy);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL);
    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    int rc = spng_set_ihdr(ctx.get(), &ihdr);
    if (rc == 0) {
        rc = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                               SPNG_ENCODE_FINALIZE);
    }
    if (rc != 0) {
        error = spng_strerror(rc);
        return false;
    }
    size_t length = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &rc);
    if (buffer == nullptr) {
        error = spng_strerror(rc);
        return false;
    }
    // Freed however the copy ends: it may run out of memory.
    const std::unique_ptr<void, decltype(&std::free)> owned(buffer, &std::free);
    const auto* begin = static_cast<const uint8_t*>(buffer);
    out.assign(begin, begin + length);
    return true;
}

}  // namespace pixveil
