// TIFF over libtiff, opened on memory with TIFFClientOpenExt so that errors come back per
// handle instead of through libtiff's process-wide handler. Decoding reads the first page.
// Contiguous samples are read directly from strips or tiles: grey and RGB of unsigned samples of
// 3, 5 to 23, 25 to 32 or 64 bits (8, 12, 16 and 32 among them), of signed samples of 8, 16, 32
// or 64 bits and of floating-point samples of 16, 32 or 64 bits, and CMYK (ink set CMYK) and
// CIELab of unsigned 8 or 16 bits, each with or without one alpha sample. Those samples are
// scaled to 8 bits with rounding only at the end, so premultiplied (associated) alpha is
// divided out, CMYK is turned into RGB and CIELab (D65) into sRGB, at the file's own precision.
// Unsigned samples scale from their full range, signed ones are mapped from theirs (the most
// negative value is black), floating-point ones are clamped to 0..1, as other readers take
// them. Every other layout of 1, 2, 4, 8 or 16 unsigned bits (white-is-zero, palettes, YCbCr,
// separate planes and the like) falls back to libtiff's RGBA interface, whose 8-bit output is
// premultiplied and divided out again; JPEG-compressed YCbCr goes to the program's JPEG decoder
// piece by piece instead (tiff_jpeg_pieces.h); a layout none of these reads is refused with
// what it is.
// Rows come back in stored order, as with every other format. Encoding writes 8-bit RGBA with
// unassociated alpha, Deflate at a fast level.
#include "fileio/tiff_codec.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "editing/picture_memory.h"
#include "fileio/decode_size_limit.h"
#include "fileio/escaped_text.h"
#include "fileio/image_codec.h"
#include "fileio/tiff_jpeg_pieces.h"

namespace pixveil {

namespace {

// Largest single allocation libtiff may make: a whole-picture strip of 16-bit RGBA at the
// decoded-size limit, plus room for its compressed form.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(kMaxDecodedBytes) * 3;
constexpr int kDeflateLevel = 1;  // zlib's fastest
// Tiles larger than the picture itself are accepted up to this size (1024 x 1024 at 16-bit RGBA).
constexpr uint64_t kMaxOverhangingTileBytes = uint64_t(8) << 20;

// ---------------------------------------------------------------------------------------
// Memory stream for TIFFClientOpenExt

struct TiffStream {
    std::span<const uint8_t> input;  // reading
    std::vector<uint8_t>* output;    // writing
    uint64_t position = 0;
    std::string last_error;  // the latest message libtiff reported: what stopped it
};

tmsize_t stream_read(thandle_t handle, void* data, tmsize_t size) {
    auto* stream = static_cast<TiffStream*>(handle);
    if (size <= 0 || stream->position >= stream->input.size()) return 0;
    const uint64_t count =
        std::min<uint64_t>(uint64_t(size), stream->input.size() - stream->position);
    std::memcpy(data, stream->input.data() + stream->position, count);
    stream->position += count;
    return tmsize_t(count);
}

tmsize_t stream_write(thandle_t handle, void* data, tmsize_t size) {
    auto* stream = static_cast<TiffStream*>(handle);
    if (stream->output == nullptr || size < 0) return -1;
    try {
        const uint64_t end = stream->position + uint64_t(size);
        if (end > stream->output->size()) stream->output->resize(end);
    } catch (...) {
        // libtiff is C: no exception may cross it. A failed write is reported instead.
        return -1;
    }
    std::memcpy(stream->output->data() + stream->position, data, size_t(size));
    stream->position += uint64_t(size);
    return size;
}

uint64_t stream_size(const TiffStream& stream) {
    return stream.output != nullptr ? stream.output->size() : stream.input.size();
}

toff_t stream_seek(thandle_t handle, toff_t offset, int whence) {
    auto* stream = static_cast<TiffStream*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = stream->position;
    if (whence == SEEK_END) base = stream_size(*stream);
    // libtiff passes negative relative offsets as wrapped unsigned values.
    const int64_t delta = int64_t(offset);
    if (whence != SEEK_SET && delta < 0 && uint64_t(0) - uint64_t(delta) > base) {
        return toff_t(-1);
    }
    stream->position = base + offset;
    return stream->position;
}

int stream_close(thandle_t) {
    return 0;
}
toff_t stream_size_proc(thandle_t handle) {
    return stream_size(*static_cast<TiffStream*>(handle));
}
int stream_map(thandle_t, void**, toff_t*) {
    return 0;
}
void stream_unmap(thandle_t, void*, toff_t) {}

int collect_error(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
    auto* stream = static_cast<TiffStream*>(user_data);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    try {
        // libtiff's messages quote the file: tag names and values, ASCII fields.
        stream->last_error = escaped_text(text);
        if (module != nullptr && *module != '\0' && std::strcmp(module, "memory") != 0) {
            stream->last_error = escaped_text(module) + ": " + stream->last_error;
        }
    } catch (const std::bad_alloc&) {
        // No exception may cross libtiff; the message is lost, the failure is not.
        stream->last_error.clear();
    }
    return 1;  // handled: libtiff's global handler stays silent
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle open_stream(TiffStream& stream, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, collect_error, &stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignore_warning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
    TIFF* tif =
        TIFFClientOpenExt("memory", mode, &stream, stream_read, stream_write, stream_seek,
                          stream_close, stream_size_proc, stream_map, stream_unmap, options);
    TIFFOpenOptionsFree(options);
    return TiffHandle(tif);
}

std::string error_or(const TiffStream& stream, const char* fallback) {
    return stream.last_error.empty() ? fallback : stream.last_error;
}

// ---------------------------------------------------------------------------------------
// Decoding

// The layouts read directly: contiguous grey or RGB of unsigned samples of any size from 3 to
// 32 bits except 4 and 24 (those of 1, 2 and 4 bits are left to the RGBA interface, which also
// reads white-is-zero and palettes) and of 64 bits, of signed samples of 8, 16, 32 or 64 bits
// and of floating-point samples of 16, 32 or 64 bits; and CMYK and CIELab of unsigned 8 or 16
// bits; each optionally with one alpha sample. Samples are scaled to 8 bits with rounding only
// at the end, so premultiplied alpha is divided out, and CMYK and CIELab are converted, at the
// file's own precision (at most 32 bits).
enum class DirectColour { Grey, Rgb, Cmyk, Lab };
enum class SampleKind { Unsigned, Signed, Float };

struct DirectLayout {
    DirectColour colour = DirectColour::Rgb;
    SampleKind kind = SampleKind::Unsigned;
    uint16_t bits = 0;       // of a stored sample
    uint16_t precision = 0;  // of the values read_sample gives: 0 to 2^precision - 1
    uint16_t samples = 0;    // per pixel
    bool has_alpha = false;
    bool associated_alpha = false;
};

std::string samples_text(uint16_t bits, SampleKind kind) {
    const char* kind_text = kind == SampleKind::Unsigned ? "unsigned integer"
                            : kind == SampleKind::Signed ? "signed integer"
                                                         : "floating-point";
    return std::to_string(bits) + "-bit " + kind_text + " samples";
}

// The layout to read directly; nothing to leave the file to the RGBA interface, or nothing
// with `refusal` set for a layout that neither reads (the true reason, rather than the RGBA
// interface's "can not handle images with 32-bit samples").
std::optional<DirectLayout> direct_layout(TIFF* tif, std::string& refusal) {
    uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    uint16_t sample_format = SAMPLEFORMAT_UINT, inkset = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sample_format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return std::nullopt;

    // CIELab's a* and b* are signed whatever the tag says, and L* is not: a file that calls its
    // samples signed is read like any other, as the RGBA interface read it.
    if (photometric == PHOTOMETRIC_CIELAB && sample_format == SAMPLEFORMAT_INT) {
        sample_format = SAMPLEFORMAT_UINT;
    }
    SampleKind kind = SampleKind::Unsigned;
    bool readable_size = false;
    uint16_t precision = bits;
    switch (sample_format) {
        case SAMPLEFORMAT_UINT:
        case SAMPLEFORMAT_VOID:  // untyped: read as unsigned, as other readers do
            readable_size = (bits >= 3 && bits <= 32 && bits != 4 && bits != 24) || bits == 64;
            break;
        case SAMPLEFORMAT_INT:
            kind = SampleKind::Signed;
            readable_size = bits == 8 || bits == 16 || bits == 32 || bits == 64;
            break;
        case SAMPLEFORMAT_IEEEFP:
            kind = SampleKind::Float;
            readable_size = bits == 16 || bits == 32 || bits == 64;
            precision = 32;
            break;
        case SAMPLEFORMAT_COMPLEXINT:
        case SAMPLEFORMAT_COMPLEXIEEEFP:
            refusal = "complex-valued samples cannot be shown as a picture";
            return std::nullopt;
        default:
            refusal = "sample format " + std::to_string(sample_format) + " is not one of TIFF's";
            return std::nullopt;
    }
    precision = std::min<uint16_t>(precision, 32);
    // What the RGBA interface reads well: unsigned samples of 1, 2, 4, 8 and 16 bits.
    const bool interface_reads = kind == SampleKind::Unsigned &&
                                 (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16);
    const auto leave_or_refuse = [&](const std::string& reason) -> std::optional<DirectLayout> {
        if (!interface_reads) refusal = reason;
        return std::nullopt;
    };
    if (!readable_size) {
        return leave_or_refuse(samples_text(bits, kind) + " are not supported (" +
                               (kind == SampleKind::Float    ? "16, 32 or 64 bits"
                                : kind == SampleKind::Signed ? "8, 16, 32 or 64 bits"
                                                             : "1 to 23, 25 to 32 or 64 bits") +
                               ")");
    }
    if (planar != PLANARCONFIG_CONTIG) {
        return leave_or_refuse(samples_text(bits, kind) + " in separate planes are not supported");
    }
    const bool byte_sized = kind == SampleKind::Unsigned && (bits == 8 || bits == 16);
    DirectLayout layout;
    layout.kind = kind;
    layout.bits = bits;
    layout.precision = precision;
    layout.samples = samples;
    uint16_t colour_samples = 0;
    if (photometric == PHOTOMETRIC_MINISBLACK && (samples == 1 || samples == 2)) {
        layout.colour = DirectColour::Grey, colour_samples = 1;
    } else if (photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4)) {
        layout.colour = DirectColour::Rgb, colour_samples = 3;
    } else if (photometric == PHOTOMETRIC_SEPARATED && inkset == INKSET_CMYK && byte_sized &&
               (samples == 4 || samples == 5)) {
        layout.colour = DirectColour::Cmyk, colour_samples = 4;
    } else if (photometric == PHOTOMETRIC_CIELAB && byte_sized && (samples == 3 || samples == 4)) {
        layout.colour = DirectColour::Lab, colour_samples = 3;
    } else {
        return leave_or_refuse(samples_text(bits, kind) +
                               " are read only as grey or RGB, each with at most one alpha "
                               "sample (this file has photometric interpretation " +
                               std::to_string(photometric) + " with " + std::to_string(samples) +
                               " samples per pixel)");
    }
    layout.has_alpha = samples == colour_samples + 1;
    if (layout.has_alpha) {
        uint16_t extra_count = 0;
        uint16_t* extra = nullptr;
        if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) && extra_count > 0) {
            layout.associated_alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
        }
    }
    return layout;
}

template <typename T>
T load(const uint8_t* row, size_t index) {
    T value;
    std::memcpy(&value, row + index * sizeof(T), sizeof(T));
    return value;
}

// An unsigned sample of a size other than 8, 16, 32 and 64 bits: packed, most significant bit
// first. (libtiff has put samples of 16, 32 and 64 bits into host byte order.)
uint64_t packed_sample(const uint8_t* row, size_t index, uint16_t bits) {
    uint64_t bit = uint64_t(index) * bits, value = 0;
    for (uint16_t i = 0; i < bits; ++i, ++bit)
        value = value << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1);
    return value;
}

// An IEEE half-precision number.
double half_value(uint16_t half) {
    const int exponent = (half >> 10) & 0x1F;
    const double fraction = half & 0x3FF;
    const double magnitude = exponent == 0    ? std::ldexp(fraction, -24)
                             : exponent == 31 ? (fraction == 0 ? INFINITY : NAN)
                                              : std::ldexp(fraction + 1024, exponent - 25);
    return (half & 0x8000) != 0 ? -magnitude : magnitude;
}

uint64_t max_sample(uint16_t bits) {
    return (uint64_t(1) << bits) - 1;
}

// A sample of `bits` bits scaled to 8 bits, rounded to the nearest value.
uint8_t to_8_bit(uint64_t value, uint16_t bits) {
    if (bits == 8) return uint8_t(value);
    const uint64_t max = max_sample(bits);
    return uint8_t((value * 255 + max / 2) / max);
}

// Straight colour from premultiplied: c * max / a, rounded, at most max.
uint64_t unpremultiply(uint64_t colour, uint64_t alpha, uint64_t max) {
    if (alpha == 0) return 0;
    return std::min<uint64_t>(max, (colour * max + alpha / 2) / alpha);
}

// CIE L*a*b* (L* 0 to 100, a* and b* signed) to sRGB, with the D65 white point.
void lab_to_srgb(double l, double a, double b, uint8_t* px) {
    const auto f_inverse = [](double t) {
        return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0);
    };
    const double fy = (l + 16.0) / 116.0;
    const double x = 0.95047 * f_inverse(fy + a / 500.0);
    const double y = 1.0 * f_inverse(fy);
    const double z = 1.08883 * f_inverse(fy - b / 200.0);
    const double linear[3] = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
                              -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
                              0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
    for (int c = 0; c < 3; ++c) {
        const double v = std::clamp(linear[c], 0.0, 1.0);
        const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        px[c] = uint8_t(std::lround(encoded * 255.0));
    }
}

// Converts `count` stored pixels to RGBA.
// `read_sample(row, index)` gives sample `index` of a row as a value of `layout.precision` bits.
template <typename ReadSample>
void convert_pixels_read_by(const uint8_t* in, uint8_t* out, uint32_t count,
                            const DirectLayout& layout, ReadSample read_sample) {
    const uint16_t bits = layout.precision;
    const uint64_t max = max_sample(bits);
    for (uint32_t x = 0; x < count; ++x) {
        const size_t s = size_t(x) * layout.samples;
        uint8_t* px = out + size_t(x) * 4;
        const uint64_t alpha = layout.has_alpha ? read_sample(in, s + layout.samples - 1) : max;
        px[3] = to_8_bit(alpha, bits);
        const auto colour = [&](size_t i) -> uint64_t {
            const uint64_t v = read_sample(in, s + i);
            return layout.associated_alpha ? unpremultiply(v, alpha, max) : v;
        };
        switch (layout.colour) {
            case DirectColour::Grey:
                px[0] = px[1] = px[2] = to_8_bit(colour(0), bits);
                break;
            case DirectColour::Rgb:
                for (int c = 0; c < 3; ++c)
                    px[c] = to_8_bit(colour(size_t(c)), bits);
                break;
            case DirectColour::Cmyk: {
                // Ink amounts: RGB = (1 - ink) * (1 - black).
                const uint64_t white = max - colour(3);
                for (int c = 0; c < 3; ++c)
                    px[c] = to_8_bit(((max - colour(size_t(c))) * white + max / 2) / max, bits);
                break;
            }
            case DirectColour::Lab: {
                // a* and b* are signed; at 16 bits they count 1/256 units.
                const auto signed_sample = [&](size_t i) {
                    const uint64_t v = colour(i);
                    return bits == 8 ? double(int8_t(uint8_t(v)))
                                     : double(int16_t(uint16_t(v))) / 256.0;
                };
                lab_to_srgb(double(colour(0)) * 100.0 / double(max), signed_sample(1),
                            signed_sample(2), px);
                break;
            }
        }
    }
}

// A floating-point sample clamped to 0..1, as the usual readers take them (NaN as 0), as a
// value of 32 bits.
uint64_t unit_sample(double value) {
    if (!(value > 0.0)) return 0;  // NaN too
    constexpr double kTop = 4294967295.0;
    return value >= 1.0 ? uint64_t(kTop) : uint64_t(value * kTop + 0.5);
}

// Converts `count` stored pixels to RGBA, with the sample reader of the layout's stored form
// chosen once per row:
// - unsigned samples as they are, those of 64 bits by their upper 32 bits;
// - signed samples mapped from their range (the most negative to 0, zero to the middle, the
//   largest to the top), those of 64 bits then by their upper 32 bits;
// - floating-point samples clamped to 0..1.
void convert_pixels(const uint8_t* in, uint8_t* out, uint32_t count, const DirectLayout& layout) {
    const auto convert = [&](auto read_sample) {
        convert_pixels_read_by(in, out, count, layout, read_sample);
    };
    using Row = const uint8_t*;
    switch (layout.kind) {
        case SampleKind::Unsigned:
            switch (layout.bits) {
                case 8:
                    return convert([](Row r, size_t i) -> uint64_t { return r[i]; });
                case 16:
                    return convert(
                        [](Row r, size_t i) -> uint64_t { return load<uint16_t>(r, i); });
                case 32:
                    return convert(
                        [](Row r, size_t i) -> uint64_t { return load<uint32_t>(r, i); });
                case 64:
                    return convert([](Row r, size_t i) { return load<uint64_t>(r, i) >> 32; });
                default:
                    return convert([bits = layout.bits](Row r, size_t i) {
                        return packed_sample(r, i, bits);
                    });
            }
        case SampleKind::Signed:
            switch (layout.bits) {
                case 8:
                    return convert([](Row r, size_t i) -> uint64_t { return r[i] ^ 0x80u; });
                case 16:
                    return convert(
                        [](Row r, size_t i) -> uint64_t { return load<uint16_t>(r, i) ^ 0x8000u; });
                case 32:
                    return convert([](Row r, size_t i) -> uint64_t {
                        return load<uint32_t>(r, i) ^ 0x80000000u;
                    });
                default:
                    return convert([](Row r, size_t i) {
                        return (load<uint64_t>(r, i) ^ (uint64_t(1) << 63)) >> 32;
                    });
            }
        case SampleKind::Float:
            switch (layout.bits) {
                case 16:
                    return convert([](Row r, size_t i) {
                        return unit_sample(half_value(load<uint16_t>(r, i)));
                    });
                case 32:
                    return convert([](Row r, size_t i) { return unit_sample(load<float>(r, i)); });
                default:
                    return convert([](Row r, size_t i) { return unit_sample(load<double>(r, i)); });
            }
    }
}

bool read_strips(TIFF* tif, const DirectLayout& layout, RgbaImage& image, TiffStream& stream,
                 ProgressSpan progress, std::string& error) {
    uint32_t rows_per_strip = image.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    rows_per_strip = std::clamp<uint32_t>(rows_per_strip, 1, image.height);
    const tmsize_t row_bytes = TIFFScanlineSize(tif);
    const tmsize_t strip_bytes = TIFFStripSize(tif);
    if (row_bytes <= 0 || strip_bytes <= 0 ||
        uint64_t(row_bytes) < (uint64_t(image.width) * layout.samples * layout.bits + 7) / 8) {
        error = error_or(stream, "the strip layout is invalid");
        return false;
    }
    std::vector<uint8_t> strip(static_cast<size_t>(strip_bytes));
    for (uint32_t top = 0; top < image.height; top += rows_per_strip) {
        const uint32_t rows = std::min(rows_per_strip, image.height - top);
        const tmsize_t got = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, top, 0), strip.data(),
                                                  tmsize_t(rows) * row_bytes);
        if (got < tmsize_t(rows) * row_bytes) {
            error = error_or(stream, "a strip of picture data is missing or incomplete");
            return false;
        }
        for (uint32_t r = 0; r < rows; ++r) {
            convert_pixels(strip.data() + size_t(r) * size_t(row_bytes),
                           image.pixels.data() + image.offset(0, top + r), image.width, layout);
        }
        progress.report(top + rows, image.height);
    }
    return true;
}

bool read_tiles(TIFF* tif, const DirectLayout& layout, RgbaImage& image, TiffStream& stream,
                ProgressSpan progress, std::string& error) {
    uint32_t tile_width = 0, tile_height = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_height);
    const tmsize_t tile_bytes = TIFFTileSize(tif);
    const tmsize_t tile_row_bytes = TIFFTileRowSize(tif);
    if (tile_width == 0 || tile_height == 0 || tile_bytes <= 0 || tile_row_bytes <= 0 ||
        uint64_t(tile_row_bytes) < (uint64_t(tile_width) * layout.samples * layout.bits + 7) / 8 ||
        uint64_t(tile_bytes) < uint64_t(tile_row_bytes) * tile_height) {
        error = error_or(stream, "the tile layout is invalid");
        return false;
    }
    // A tile may overhang the picture, but not by more than a tile's usual size: a header
    // with a four-billion-pixel-wide tile must not make this allocate gigabytes.
    const uint64_t picture_bytes =
        uint64_t(image.width) * image.height * layout.samples * layout.bits / 8;
    if (uint64_t(tile_bytes) > std::max<uint64_t>(picture_bytes, kMaxOverhangingTileBytes)) {
        error = "the tile size (" + std::to_string(tile_width) + " x " +
                std::to_string(tile_height) + ") is out of proportion to the picture";
        return false;
    }
    std::vector<uint8_t> tile(static_cast<size_t>(tile_bytes));
    for (uint32_t top = 0; top < image.height; top += tile_height) {
        for (uint32_t left = 0; left < image.width; left += tile_width) {
            if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, 0), tile.data(),
                                    tile_bytes) < tile_bytes) {
                error = error_or(stream, "a tile of picture data is missing or incomplete");
                return false;
            }
            const uint32_t rows = std::min(tile_height, image.height - top);
            const uint32_t columns = std::min(tile_width, image.width - left);
            for (uint32_t r = 0; r < rows; ++r) {
                convert_pixels(tile.data() + size_t(r) * size_t(tile_row_bytes),
                               image.pixels.data() + image.offset(left, top + r), columns, layout);
            }
            progress.report(uint64_t(top) * image.width + uint64_t(left + columns) * rows,
                            uint64_t(image.width) * image.height);
        }
    }
    return true;
}

// Palettes, bilevel, CMYK, YCbCr, separate planes and the like, through libtiff's RGBA
// interface. That interface premultiplies alpha, so alpha is divided out again.
bool read_through_rgba_interface(TIFF* tif, RgbaImage& image, TiffStream& stream,
                                 std::string& error) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        error = message[0] != '\0' ? escaped_text(message)
                                   : error_or(stream, "unsupported TIFF layout");
        return false;
    }
    TIFFRGBAImage reader{};
    // Stop at the first unreadable strip or tile: otherwise libtiff skips it and reports a
    // picture with holes as read.
    constexpr int kStopOnError = 1;
    if (!TIFFRGBAImageBegin(&reader, tif, kStopOnError, message)) {
        error = message[0] != '\0' ? escaped_text(message)
                                   : error_or(stream, "unsupported TIFF layout");
        return false;
    }
    // Keep the stored row order; the orientation tag is not applied here.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    reader.req_orientation = orientation;
    // The raster is written into the picture's own buffer (4 bytes per pixel either way) and
    // turned into R, G, B, A bytes in place, so no second picture-sized buffer is needed.
    static_assert(sizeof(uint32_t) == 4);
    auto* raster = reinterpret_cast<uint32_t*>(image.pixels.data());
    const int ok = TIFFRGBAImageGet(&reader, raster, image.width, image.height);
    const bool premultiplied = reader.alpha != 0;
    TIFFRGBAImageEnd(&reader);
    if (!ok) {
        error = error_or(stream, "the picture data cannot be read");
        return false;
    }
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        uint32_t abgr;
        std::memcpy(&abgr, image.pixels.data() + i, 4);
        uint8_t* px = image.pixels.data() + i;
        px[0] = uint8_t(TIFFGetR(abgr));
        px[1] = uint8_t(TIFFGetG(abgr));
        px[2] = uint8_t(TIFFGetB(abgr));
        px[3] = uint8_t(TIFFGetA(abgr));
        if (premultiplied) {
            for (int c = 0; c < 3; ++c)
                px[c] = uint8_t(unpremultiply(px[c], px[3], 255));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Encoding

// The colour profile and pixel density of the file; nothing else of the opened file's.
void write_metadata(TIFF* tif, const EncoderMetadata& metadata) {
    if (!metadata.icc_profile.empty() && metadata.icc_profile.size() <= UINT32_MAX) {
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(metadata.icc_profile.size()),
                     metadata.icc_profile.data());
    }
    if (!metadata.resolution) return;
    Resolution r = *metadata.resolution;
    if (r.unit == ResolutionUnit::Metre) r = *resolution_in_inches(r);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(r.x));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(r.y));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT,
                 r.unit == ResolutionUnit::Inch         ? RESUNIT_INCH
                 : r.unit == ResolutionUnit::Centimetre ? RESUNIT_CENTIMETER
                                                        : RESUNIT_NONE);
}

bool write_picture(TIFF* tif, const RgbaImage& image, const EncoderMetadata& metadata,
                   ProgressSpan progress) {
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, kDeflateLevel);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    write_metadata(tif, metadata);
    // Strips of about 256 KiB of raw pixels.
    const uint32_t rows_per_strip = std::max<uint32_t>(1, (256u << 10) / (image.width * 4 + 1));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    const size_t row_bytes = size_t(image.width) * 4;
    // The predictor works in place on the buffer it is given, so each strip goes through a copy.
    std::vector<uint8_t> strip(row_bytes * rows_per_strip);
    for (uint32_t top = 0, index = 0; top < image.height; top += rows_per_strip, ++index) {
        const uint32_t rows = std::min(rows_per_strip, image.height - top);
        const size_t bytes = row_bytes * rows;
        std::memcpy(strip.data(), image.pixels.data() + image.offset(0, top), bytes);
        if (TIFFWriteEncodedStrip(tif, index, strip.data(), tmsize_t(bytes)) < 0) return false;
        progress.report(top + rows, image.height);
    }
    return TIFFWriteDirectory(tif) != 0;
}

}  // namespace

std::optional<RgbaImage> decode_tiff(std::span<const uint8_t> bytes, std::string& error,
                                     ProgressSpan progress) {
    TiffStream stream{bytes, nullptr, 0, {}};
    TiffHandle tif = open_stream(stream, "rm");
    if (!tif) {
        error = error_or(stream, "not a TIFF file");
        return std::nullopt;
    }
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height)) {
        error = error_or(stream, "the picture size is missing");
        return std::nullopt;
    }
    if (!check_decoded_size(width, height, error)) return std::nullopt;
    // A layout nothing reads is refused before the picture is allocated.
    std::string refusal;
    const std::optional<DirectLayout> layout = direct_layout(tif.get(), refusal);
    if (!layout && !refusal.empty()) {
        error = refusal;
        return std::nullopt;
    }
    RgbaImage image{width, height, {}};
    resize_picture_bytes(image.pixels, size_t(width) * height * 4);
    bool ok = false;
    if (is_jpeg_ycbcr_page(tif.get())) {
        ok = read_tiff_jpeg_pieces(tif.get(), bytes, image, progress, error);
    } else if (layout) {
        ok = TIFFIsTiled(tif.get())
                 ? read_tiles(tif.get(), *layout, image, stream, progress, error)
                 : read_strips(tif.get(), *layout, image, stream, progress, error);
    } else {
        ok = read_through_rgba_interface(tif.get(), image, stream, error);
    }
    if (!ok) return std::nullopt;
    return image;
}

bool encode_tiff(const RgbaImage& image, const EncoderMetadata& metadata, std::vector<uint8_t>& out,
                 std::string& error, ProgressSpan progress) {
    TiffStream stream{{}, &out, 0, {}};
    TiffHandle tif = open_stream(stream, "w");
    if (!tif) {
        error = error_or(stream, "cannot start the TIFF encoder");
        return false;
    }
    const bool written = write_picture(tif.get(), image, metadata, progress);
    TIFFClose(tif.release());  // flushes; errors here are collected as well
    if (!written || !stream.last_error.empty()) {
        error = error_or(stream, "the TIFF data could not be written");
        return false;
    }
    return true;
}

}  // namespace pixveil
