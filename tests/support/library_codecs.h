// The codec libraries called directly: the baselines the benchmarks measure the codec layer
// against (with the settings it uses), and files and pictures the tests check it against.
#pragma once

#include <spng.h>
#include <zlib.h>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "editing/rgba_image.h"

namespace pixveil::test {

// libjpeg-turbo on a ready buffer: quality 75, RGBX input, baseline or progressive, Huffman- or
// arithmetic-coded, with a
// restart marker every `restart_interval` MCUs (0: none). `sampling` gives the horizontal and
// vertical sampling factors of Y, Cb and Cr; empty, libjpeg's default (2 x 2, 1 x 1, 1 x 1).
enum class JpegScans { Baseline, Progressive, Arithmetic, ArithmeticProgressive };
struct JpegSampling {
    int horizontal;
    int vertical;
};
// libjpeg-turbo coding `image` row by row as RGBX into a buffer: the image's size and input
// format are set, then `configure(cinfo)` sets the compressor's parameters.
template <typename Configure>
std::vector<uint8_t> libjpeg_compress(const RgbaImage& image, Configure configure) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBX;
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<uint8_t*>(image.pixels.data() + image.offset(0, cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

inline std::vector<uint8_t> libjpeg_encode(const RgbaImage& image,
                                           JpegScans scans = JpegScans::Baseline,
                                           unsigned restart_interval = 0,
                                           const std::vector<JpegSampling>& sampling = {}) {
    return libjpeg_compress(image, [&](jpeg_compress_struct& cinfo) {
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 75, TRUE);
        for (size_t c = 0; c < sampling.size() && c < size_t(cinfo.num_components); ++c) {
            cinfo.comp_info[c].h_samp_factor = sampling[c].horizontal;
            cinfo.comp_info[c].v_samp_factor = sampling[c].vertical;
        }
        if (scans == JpegScans::Progressive || scans == JpegScans::ArithmeticProgressive) {
            jpeg_simple_progression(&cinfo);
        }
        cinfo.arith_code =
            scans == JpegScans::Arithmetic || scans == JpegScans::ArithmeticProgressive;
        cinfo.restart_interval = restart_interval;
    });
}

// The pixels libjpeg-turbo decodes from a whole file in `colour_space` (its channel count a
// pixel), with its default fancy upsampling of subsampled colour or with plain replication.
inline std::vector<uint8_t> libjpeg_decode_as(const std::vector<uint8_t>& file,
                                              J_COLOR_SPACE colour_space, bool fancy_upsampling) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = colour_space;
    cinfo.do_fancy_upsampling = fancy_upsampling ? TRUE : FALSE;
    jpeg_start_decompress(&cinfo);
    const size_t row_size = size_t(cinfo.output_width) * size_t(cinfo.output_components);
    std::vector<uint8_t> pixels(row_size * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * row_size;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// The RGBA pixels libjpeg-turbo decodes from a whole file.
inline std::vector<uint8_t> libjpeg_decode(const std::vector<uint8_t>& file) {
    return libjpeg_decode_as(file, JCS_EXT_RGBA, true);
}

// libspng writing RGBA in one stream with adaptive filters; `level` >= 0 also sets the zlib
// level with run-length matching (the program's choice before banded saving), -1 keeps spng's
// defaults.
inline std::vector<uint8_t> libspng_encode(const RgbaImage& image, int level) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    if (level >= 0) {
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    }
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL);
    spng_ihdr ihdr{};
    ihdr.width = image.width, ihdr.height = image.height, ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    spng_encode_image(ctx, image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                      SPNG_ENCODE_FINALIZE);
    size_t size = 0;
    int error = 0;
    auto* buffer = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
    std::vector<uint8_t> out;
    if (buffer) out.assign(buffer, buffer + size);
    std::free(buffer);
    spng_ctx_free(ctx);
    return out;
}

}  // namespace pixveil::test
