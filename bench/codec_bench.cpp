// Opening (decoding) and saving (encoding) a 24-megapixel photo-like picture in every format,
// through the codec layer and through each codec library called directly with the same
// settings, in one run. The ratios at the end are codec layer / library: the layer's own cost
// (checks, conversion, copies) on top of the library's.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <spng.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <zlib.h>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

// qoi.h's functions are compiled once, into the codec library this program links.
#define QOI_NO_STDIO
#include <qoi.h>

// All of stb_image's formats: GCC's flow analysis through the inlined callback reader then
// sees a context field it cannot prove set (stb_image sets it before use).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "fileio/image_codec.h"
#include "library_codecs.h"
#include "ratio_reporter.h"

namespace pixveil::bench {
namespace {

// make_gif and webp_decode_direct take their dimensions from here and not from the picture or file
// they are given, so they fit pictures of exactly this size. As RGBA one picture is 6000 x 4000 x
// 4 = 96,000,000 bytes.
constexpr uint32_t kWidth = 6000, kHeight = 4000;  // 24 MP

// ---------------------------------------------------------------------------------------
// The picture's encoded forms, made once

std::vector<uint8_t> encode_or_abort(const RgbaImage& picture, const std::string& extension) {
    std::vector<uint8_t> out;
    std::string error;
    // A failure ends the program, since the open benchmarks would otherwise have no file to read.
    if (!encode_image(picture, extension, out, error)) {
        std::fprintf(stderr, "%s: %s\n", extension.c_str(), error.c_str());
        std::abort();
    }
    return out;
}

// giflib's write callback. UserData is the pointer handed to EGifOpen, here the output vector.
// giflib takes a count other than the requested size as a failed write, so the full size is
// returned.
int append_gif(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

// The picture as a grey 256-colour GIF (the codec layer writes no GIF).
std::vector<uint8_t> make_gif(const RgbaImage& photo) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append_gif, &error);
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    // GifMakeMapObject copies the colours and wants a power of two as their count. The screen
    // descriptor takes its own copy in turn, so the map made here is still ours to free at the
    // end.
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    // giflib expects this order: screen descriptor, image descriptor, then exactly kHeight lines
    // of kWidth indices.
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    // The null map means that the frame has no palette of its own and uses the global one, which
    // is the case gif_decode_direct falls back to.
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    std::vector<GifPixelType> row(kWidth);
    for (uint32_t y = 0; y < kHeight; ++y) {
        const uint8_t* px = photo.pixels.data() + photo.offset(0, y);
        // The green byte serves directly as the palette index. Entry i is the grey (i, i, i), so a
        // green of 200 comes back as (200, 200, 200).
        for (uint32_t x = 0; x < kWidth; ++x)
            row[x] = px[x * 4 + 1];
        EGifPutLine(gif, row.data(), kWidth);
    }
    // Closing writes the GIF trailer through append_gif and frees the handle, so it has to happen
    // before the vector is returned.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// ---------------------------------------------------------------------------------------
// Through the codec layer

// What the program's progress bar is told, as the program tells it: an atomic store.
std::atomic<float> g_progress_shown{0.0f};
// Relaxed order is enough because no other data is published through this value.
ProgressCallback show_progress() {
    return [](float f) { g_progress_shown.store(f, std::memory_order_relaxed); };
}

// The picture comes as a pointer because RegisterBenchmark keeps copies of its arguments, and a
// copy here would be 96 MB. What it points to must therefore outlive the run, which main ensures
// by owning it.
void layer_encode(benchmark::State& state, const RgbaImage* picture, const char* extension,
                  bool with_progress) {
    size_t size = 0;
    for (auto _ : state) {
        // A fresh vector per iteration puts the output's allocation and growth inside the timing,
        // as library_encode does for the library side.
        std::vector<uint8_t> out;
        std::string error;
        // A sink is built with or without progress, so the two variants differ just in the
        // callback it holds.
        ProgressSink sink(with_progress ? show_progress() : ProgressCallback{});
        if (!encode_image(*picture, extension, out, error, ProgressSpan(sink)))
            state.SkipWithError(error.c_str());
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // This is the size of the last output in MiB. It shows whether the layer and the library reach
    // the same compression, without which their times would not compare.
    state.counters["MiB"] = double(size) / (1 << 20);
}

void layer_decode(benchmark::State& state, const std::vector<uint8_t>* file, const char* extension,
                  bool with_progress) {
    for (auto _ : state) {
        std::string error;
        ProgressSink sink(with_progress ? show_progress() : ProgressCallback{});
        std::optional<RgbaImage> image = decode_image(*file, extension, error, ProgressSpan(sink));
        // On failure there is no image to dereference below, and after SkipWithError the loop has
        // to be left explicitly.
        if (!image) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(image->pixels.data());
    }
}

// ---------------------------------------------------------------------------------------
// The libraries directly, with the codec layer's settings

std::vector<uint8_t> png_decode_direct(const std::vector<uint8_t>& file) {
    // Flags of 0 make a decoding context. spng reads straight from the caller's bytes without
    // copying them, so `file` must live until the context is freed.
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    size_t size = 0;
    // The size comes from the PNG header and the output format: 96,000,000 bytes for the benchmark
    // picture.
    spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
    std::vector<uint8_t> pixels(size);
    // SPNG_DECODE_TRNS applies a transparency chunk, if the file has one, to the alpha channel.
    spng_decode_image(ctx, pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    spng_ctx_free(ctx);
    return pixels;
}

std::vector<uint8_t> webp_encode_direct(const RgbaImage& image) {
    WebPConfig config;
    WebPConfigInit(&config);
    // The preset adjusts an already initialised config, so it follows WebPConfigInit. Level 0 is
    // the fastest of the lossless levels.
    WebPConfigLosslessPreset(&config, 0);
    // Without `exact`, libwebp may change the colour of fully transparent pixels to compress
    // better.
    config.exact = 1;
    WebPPicture picture;
    WebPPictureInit(&picture);
    // These fields must be set before the import, which allocates from the width and height and
    // uses use_argb to choose ARGB storage. With use_argb at 0 the pixels would be converted to
    // YUV, which loses detail.
    picture.use_argb = 1, picture.width = int(image.width), picture.height = int(image.height);
    WebPPictureImportRGBA(&picture, image.pixels.data(), int(image.width * 4));
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    // The memory writer grows its own buffer during WebPEncode. The result is then copied into the
    // vector and the buffer released, so that copy counts as library time.
    picture.writer = WebPMemoryWrite, picture.custom_ptr = &writer;
    WebPEncode(&config, &picture);
    std::vector<uint8_t> out(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&picture);
    return out;
}

// libwebp's one-call lossless encoder, with its default (slow) settings, for reference.
std::vector<uint8_t> webp_encode_simple_lossless(const RgbaImage& image) {
    // libwebp allocates this buffer itself, hence WebPFree below once the bytes are copied out.
    uint8_t* buffer = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(image.pixels.data(), int(image.width),
                                               int(image.height), int(image.width * 4), &buffer);
    std::vector<uint8_t> out(buffer, buffer + size);
    WebPFree(buffer);
    return out;
}

std::vector<uint8_t> webp_decode_direct(const std::vector<uint8_t>& file) {
    // The buffer must hold stride times height, here 24,000 x 4,000 bytes, or libwebp refuses to
    // decode.
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    WebPDecodeRGBAInto(file.data(), file.size(), pixels.data(), pixels.size(), int(kWidth * 4));
    return pixels;
}

// An in-memory file for libtiff. Reading sets `input` and leaves `output` null, and writing does
// the reverse; the seek and size callbacks tell the modes apart by `output`. `position` is the
// file offset shared by reads, writes and seeks.
struct TiffMemory {
    const std::vector<uint8_t>* input;
    std::vector<uint8_t>* output;
    uint64_t position;
};

// libtiff keeps the address of `memory` as its handle, so the object must stay in place until
// TIFFClose returns. The callbacks are passed in the order read, write, seek, close, size, map,
// unmap; closing and mapping do nothing, as the caller owns the vectors.
TIFF* tiff_open_memory(TiffMemory& memory, const char* mode) {
    return TIFFClientOpen(
        "bench", mode, &memory,
        [](thandle_t h, void* data, tmsize_t size) -> tmsize_t {
            auto* m = static_cast<TiffMemory*>(h);
            // The inner min keeps the subtraction from wrapping when the position lies past the
            // end. With 100 bytes, a request for 20 at position 90 gives 10, and at position 120
            // gives 0.
            const uint64_t n = std::min<uint64_t>(
                size, m->input->size() - std::min<uint64_t>(m->position, m->input->size()));
            std::memcpy(data, m->input->data() + m->position, n);
            m->position += n;
            return tmsize_t(n);
        },
        [](thandle_t h, void* data, tmsize_t size) -> tmsize_t {
            auto* m = static_cast<TiffMemory*>(h);
            // The vector grows only when a write passes its end, because libtiff also seeks back
            // to overwrite offsets it has already written.
            if (m->position + size > m->output->size()) m->output->resize(m->position + size);
            std::memcpy(m->output->data() + m->position, data, size_t(size));
            m->position += uint64_t(size);
            return size;
        },
        [](thandle_t h, toff_t offset, int whence) -> toff_t {
            auto* m = static_cast<TiffMemory*>(h);
            const uint64_t end = m->output ? m->output->size() : m->input->size();
            const uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : end;
            // The offset is unsigned, so a negative seek arrives as a huge number and wraps round
            // to the right position. Seeking past the end is allowed; a later write fills the gap
            // with zeros through resize.
            return m->position = base + offset;
        },
        [](thandle_t) { return 0; },
        [](thandle_t h) -> toff_t {
            auto* m = static_cast<TiffMemory*>(h);
            return m->output ? m->output->size() : m->input->size();
        },
        [](thandle_t, void**, toff_t*) { return 0; }, [](thandle_t, void*, toff_t) {});
}

std::vector<uint8_t> tiff_encode_direct(const RgbaImage& image) {
    std::vector<uint8_t> out;
    TiffMemory memory{nullptr, &out, 0};
    TIFF* tif = tiff_open_memory(memory, "w");
    // RGB accounts for three of the four samples. This tag declares the fourth as alpha that is
    // not multiplied into the colours.
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The compression must be set before the quality and the predictor, since those two tags exist
    // only once the deflate codec is attached.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // Rows that fit in 256 KiB, counting one extra byte per row: 262,144 / 24,001 gives 10 rows,
    // so 4,000 rows make 400 strips. The width must not exceed 65,535, or the result would be 0
    // rows.
    const uint32_t rows = (256u << 10) / (image.width * 4 + 1);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    std::vector<uint8_t> strip(size_t(image.width) * 4 * rows);
    for (uint32_t top = 0, s = 0; top < image.height; top += rows, ++s) {
        // The last strip may be shorter. With 25 rows left over in strips of 10, the sizes would
        // be 10, 10 and 5 rows.
        const size_t bytes = size_t(image.width) * 4 * std::min(rows, image.height - top);
        // TIFFWriteEncodedStrip takes a writable buffer that libtiff may alter, so it gets a copy
        // and the const picture stays untouched.
        std::memcpy(strip.data(), image.pixels.data() + image.offset(0, top), bytes);
        TIFFWriteEncodedStrip(tif, s, strip.data(), tmsize_t(bytes));
    }
    // Closing writes the directory through the callbacks. Before this the vector is not yet a
    // complete TIFF.
    TIFFClose(tif);
    return out;
}

// libtiff's general reader (TIFFReadRGBAImage), the usual way to get RGBA out of it.
std::vector<uint8_t> tiff_decode_direct(const std::vector<uint8_t>& file) {
    TiffMemory memory{&file, nullptr, 0};
    // The "m" turns off memory mapping, so the data goes through the read callback.
    TIFF* tif = tiff_open_memory(memory, "rm");
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(size_t(w) * h);
    // libtiff's default puts the bottom row first, so the top-left orientation is asked for to
    // match the other decoders.
    TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    std::vector<uint8_t> pixels(raster.size() * 4);
    // Each raster word holds red in its lowest byte, so on a little-endian machine the bytes
    // already lie in R, G, B, A order and a plain copy is enough.
    std::memcpy(pixels.data(), raster.data(), pixels.size());
    return pixels;
}

// stb's write callback. It is called repeatedly with pieces of the file, so the vector must start
// empty and gathers them in order.
void append_to_vector(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> stb_decode_direct(const std::vector<uint8_t>& file) {
    int w = 0, h = 0, n = 0;
    // The final 4 forces RGBA output whatever the file holds. `n` receives the file's own channel
    // count, which is why the size below uses 4 and not `n`.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
    std::vector<uint8_t> out(pixels, pixels + size_t(w) * h * 4);
    stbi_image_free(pixels);
    return out;
}

std::vector<uint8_t> qoi_encode_direct(const RgbaImage& image) {
    // The colour space is merely recorded in the QOI header and does not change how the pixels are
    // encoded.
    const qoi_desc desc{image.width, image.height, 4, QOI_SRGB};
    int size = 0;
    // qoi allocates its result with malloc, so it is released with std::free after the copy into
    // the vector.
    auto* buffer = static_cast<uint8_t*>(qoi_encode(image.pixels.data(), &desc, &size));
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> qoi_decode_direct(const std::vector<uint8_t>& file) {
    qoi_desc desc{};
    // The decoder fills `desc` from the header, so its sizes are valid only after this call. The 4
    // requests RGBA regardless of the channel count stored in the file.
    auto* pixels = static_cast<uint8_t*>(qoi_decode(file.data(), int(file.size()), &desc, 4));
    std::vector<uint8_t> out(pixels, pixels + size_t(desc.width) * desc.height * 4);
    std::free(pixels);
    return out;
}

// giflib's read callback. UserData points to a pair of the file's bytes and the next offset to
// read. The offset advances by what was copied, so it cannot pass the end; at the end the count
// falls short, which giflib sees as a failed read.
int read_gif(GifFileType* gif, GifByteType* data, int size) {
    auto* source = static_cast<std::pair<const std::vector<uint8_t>*, size_t>*>(gif->UserData);
    const size_t n = std::min<size_t>(size_t(size), source->first->size() - source->second);
    std::memcpy(data, source->first->data() + source->second, n);
    source->second += n;
    return int(n);
}

// giflib's whole-file reader plus the palette lookup into RGBA.
std::vector<uint8_t> gif_decode_direct(const std::vector<uint8_t>& file) {
    std::pair<const std::vector<uint8_t>*, size_t> source{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, read_gif, &error);
    // This decodes the whole file and fills SavedImages, which is empty until then. Just the first
    // frame is used.
    DGifSlurp(gif);
    const SavedImage& frame = gif->SavedImages[0];
    // A frame's own palette takes precedence over the global one.
    const ColorMapObject* map =
        frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    std::vector<uint8_t> out(size_t(gif->SWidth) * gif->SHeight * 4);
    // The output is sized by the screen but filled by the frame's pixel count, in row order. That
    // lines up because make_gif writes one frame covering the whole screen.
    const size_t count = size_t(frame.ImageDesc.Width) * frame.ImageDesc.Height;
    for (size_t i = 0; i < count; ++i) {
        const GifColorType& c = map->Colors[frame.RasterBits[i]];
        out[i * 4] = c.Red, out[i * 4 + 1] = c.Green, out[i * 4 + 2] = c.Blue, out[i * 4 + 3] = 255;
    }
    // Closing frees the frame and the palette too, so it must come after the loop that reads them.
    DGifCloseFile(gif, &error);
    return out;
}

// The floor for the Netpbm formats, which have no library here: the bytes copied once.
std::vector<uint8_t> copy_floor(const std::vector<uint8_t>& bytes) {
    return bytes;
}

// Mirrors layer_encode step for step, including freeing the output within the iteration, so that
// the ratio compares like with like. It is a template so that it takes plain functions, lambdas
// and std::function alike.
template <typename Encode>
void library_encode(benchmark::State& state, const RgbaImage* picture, Encode encode) {
    size_t size = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out = encode(*picture);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MiB"] = double(size) / (1 << 20);
}

// The counterpart of layer_decode: the pixels are allocated and freed inside each timed iteration
// there too.
template <typename Decode>
void library_decode(benchmark::State& state, const std::vector<uint8_t>* file, Decode decode) {
    for (auto _ : state) {
        std::vector<uint8_t> pixels = decode(*file);
        benchmark::DoNotOptimize(pixels.data());
    }
}

}  // namespace
}  // namespace pixveil::bench

int main(int argc, char** argv) {
    using namespace pixveil::bench;
    using pixveil::RgbaImage;
    // The benchmarks hold this picture by address, so it has to stay alive until the run is over.
    const RgbaImage picture = photo_like_picture(kWidth, kHeight);
    // One row per format. `format` keys the file map and the benchmark names, while `extension` is
    // what the codec layer is given; they differ for jpeg (jpg) and tiff (tif). `reports_progress`
    // adds a second run of the layer with a callback installed.
    struct Pair {
        const char* format;
        const char* extension;
        std::function<std::vector<uint8_t>(const RgbaImage&)> encode;  // empty: read only
        std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> decode;
        bool reports_progress = false;
    };
    // Rows are registered, run and printed in this order. The bare `pam` encoder copies the
    // 96,000,000 pixel bytes once, as the lower bound for a format without a library.
    const Pair pairs[] = {
        {"jpeg", "jpg", [](const RgbaImage& i) { return pixveil::test::libjpeg_encode(i); },
         pixveil::test::libjpeg_decode, true},
        {"png", "png", [](const RgbaImage& i) { return pixveil::test::libspng_encode(i, 1); },
         png_decode_direct, true},
        {"webp", "webp", webp_encode_direct, webp_decode_direct, true},
        {"tiff", "tif", tiff_encode_direct, tiff_decode_direct, true},
        {"bmp", "bmp",
         [](const RgbaImage& i) {
             std::vector<uint8_t> out;
             stbi_write_bmp_to_func(append_to_vector, &out, int(i.width), int(i.height), 4,
                                    i.pixels.data());
             return out;
         },
         stb_decode_direct},
        {"tga", "tga",
         [](const RgbaImage& i) {
             std::vector<uint8_t> out;
             stbi_write_tga_to_func(append_to_vector, &out, int(i.width), int(i.height), 4,
                                    i.pixels.data());
             return out;
         },
         stb_decode_direct},
        {"qoi", "qoi", qoi_encode_direct, qoi_decode_direct},
        {"pam", "pam", [](const RgbaImage& i) { return copy_floor(i.pixels); }, copy_floor},
        {"gif", "gif", nullptr, gif_decode_direct},
    };
    // The files every open benchmark reads, encoded once by the codec layer (GIF by giflib).
    std::map<std::string, std::vector<uint8_t>> files;
    for (const Pair& p : pairs) {
        // An empty std::function tests false, so the GIF row takes the make_gif branch.
        files[p.format] = p.encode ? encode_or_abort(picture, p.extension) : make_gif(picture);
    }
    for (const Pair& p : pairs) {
        const std::string f = p.format;
        // The pointer stays good because the map's entries do not move and all of them were added
        // by the loop above.
        const std::vector<uint8_t>* file = &files[f];
        if (p.encode) {
            // The fixed iteration count keeps the slow formats from running long. It also adds
            // "/iterations:3" to the reported name, which the lookups at the end must include.
            benchmark::RegisterBenchmark(("save/" + f + "/pixveil").c_str(), layer_encode, &picture,
                                         p.extension, false)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
            if (p.reports_progress) {
                benchmark::RegisterBenchmark(("save/" + f + "/pixveil_progress").c_str(),
                                             layer_encode, &picture, p.extension, true)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(3);
            }
            // `enc` is captured as a copy, so the benchmark does not depend on the loop's
            // variables.
            benchmark::RegisterBenchmark(("save/" + f + "/library").c_str(),
                                         [&picture, enc = p.encode](benchmark::State& s) {
                                             library_encode(s, &picture, enc);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
        benchmark::RegisterBenchmark(("open/" + f + "/pixveil").c_str(), layer_decode, file,
                                     p.extension, false)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        if (p.reports_progress) {
            benchmark::RegisterBenchmark(("open/" + f + "/pixveil_progress").c_str(), layer_decode,
                                         file, p.extension, true)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
        // `file` is local to this loop pass, so the pointer itself is captured by value; a
        // reference to it would dangle by the time the benchmarks run.
        benchmark::RegisterBenchmark(
            ("open/" + f + "/library").c_str(),
            [file, dec = p.decode](benchmark::State& s) { library_decode(s, file, dec); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    // Reference points for the chosen settings: spng's defaults (zlib level 6, filtered
    // strategy) for PNG, and libwebp's one-call lossless encoder (its default effort) for WebP.
    benchmark::RegisterBenchmark("save/png/library_defaults",
                                 [&picture](benchmark::State& s) {
                                     library_encode(s, &picture, [](const RgbaImage& i) {
                                         return pixveil::test::libspng_encode(i, -1);
                                     });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    // A single iteration, so the reported name ends in "/iterations:1" and is looked up with kOne.
    benchmark::RegisterBenchmark("save/webp/library_simple_lossless",
                                 [&picture](benchmark::State& s) {
                                     library_encode(s, &picture, webp_encode_simple_lossless);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Benchmark names as reported carry their fixed iteration count.
    const std::string kThree = "/iterations:3", kOne = "/iterations:1";
    // The benchmarks run here, after all registration. The ratios below read what the reporter
    // collected, so they cannot be printed earlier.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCodec layer / library called directly (24 MP, same settings)\n");
    for (const Pair& p : pairs) {
        const std::string f = p.format;
        if (p.encode) {
            // These keys must match the registered names letter for letter, suffix included. A
            // result near 1 means that the layer adds little to the library's time.
            reporter.print_ratio(("  save " + f).c_str(), "save/" + f + "/pixveil" + kThree,
                                 "save/" + f + "/library" + kThree);
        }
        reporter.print_ratio(("  open " + f).c_str(), "open/" + f + "/pixveil" + kThree,
                             "open/" + f + "/library" + kThree);
    }
    std::printf("\nWith the progress bar told / without (same codec layer)\n");
    for (const Pair& p : pairs) {
        // The other formats have no pixveil_progress benchmark to look up.
        if (!p.reports_progress) continue;
        const std::string f = p.format;
        reporter.print_ratio(("  save " + f).c_str(), "save/" + f + "/pixveil_progress" + kThree,
                             "save/" + f + "/pixveil" + kThree);
        reporter.print_ratio(("  open " + f).c_str(), "open/" + f + "/pixveil_progress" + kThree,
                             "open/" + f + "/pixveil" + kThree);
    }
    std::printf("\nChosen settings against the libraries' defaults\n");
    // The two sides ran a different number of iterations, hence the different suffixes.
    reporter.print_ratio("  save png: level 1, RLE / spng defaults", "save/png/pixveil" + kThree,
                         "save/png/library_defaults" + kOne);
    reporter.print_ratio("  save webp: fastest lossless preset / simple lossless call",
                         "save/webp/pixveil" + kThree, "save/webp/library_simple_lossless" + kOne);
    benchmark::Shutdown();
    return 0;
}
