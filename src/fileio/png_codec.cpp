// PNG decoding over libspng, which expands palettes, grey and tRNS to RGBA and scales 16-bit
// samples with rounding. Encoding writes colour type 6 at 8 bits with libspng's adaptive choice
// of row filters and a fast zlib level, the rows filtered and deflated in bands on every usable
// core, in the chunk layout that libspng writes.
#include "fileio/png_codec.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "editing/picture_memory.h"
#include "editing/usable_cores.h"
#include "fileio/decode_size_limit.h"
#include "fileio/parallel_deflate.h"
#include "fileio/png_metadata.h"
#include "fileio/png_row_filter.h"
#include "fileio/row_publication.h"
#include "fileio/sample_scaling.h"

namespace pixveil {

namespace {

// zlib's fastest level, with run-length matching only: on filtered photo rows, LZ77's longer
// matches are rare, so this is both faster and smaller there (24 MP noisy photo: 46.7 MiB
// against 53.6 MiB with the default strategy), and mosaic blocks still become long runs.
constexpr int kCompressionLevel = 1;
constexpr int kCompressionStrategy = Z_RLE;
// Deflate blocks of up to 32 Ki symbols (memory level 9): on photos, where nearly every
// filtered byte is a literal, half as many block headers as zlib's default of 16 Ki make files
// 0.3 % smaller (and faster to write). On flat pictures (mosaic blocks, drawings), where one
// symbol covers a long run, the smaller blocks follow the changes better: a band that deflates
// below kFlatBandRatio of its size, which is quick to deflate, is deflated again with the
// default and the shorter result kept.
constexpr int kMemoryLevel = 9;
constexpr int kFlatMemoryLevel = 8;
constexpr double kFlatBandRatio = 0.3;
// Filtered bytes per band of rows deflated on its own: large enough that the few bytes each
// band boundary costs vanish (24 MP: 92 bands, under 0.01 % of the file), small enough that
// every core of a large machine gets several bands of a photo.
constexpr size_t kBandBytes = size_t(1) << 20;
// Image data is cut into chunks of this many bytes, the last one shorter.
constexpr size_t kIdatChunkBytes = 8192;
// Largest width and height that PNG allows.
constexpr uint32_t kPngMaxDimension = 0x7FFFFFFFu;
// One band holds at least a row, and zlib counts a call's input in 32 bits.
constexpr size_t kMaxFilteredRowBytes = size_t(1) << 31;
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
// the only picture-sized buffer. Interlaced rows carry only their pass's columns. Reports into
// `progress` by rows, and publishes each finished row into `rows` (unless null), unless
// interlaced.
bool decode_16_bit_rows(spng_ctx* ctx, const spng_ihdr& ihdr, RgbaImage& image,
                        ProgressSpan progress, RowPublication* rows, std::string& error) {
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
        if (!interlaced) {
            if (rows != nullptr) rows->publish(info.row_num + 1);
            progress.report(info.row_num + 1, image.height);
        }
        if (rc == SPNG_EOI) break;
    }
    return true;
}

// Decodes an 8-bit picture that is not interlaced row by row into its place, reporting into
// `progress` and publishing each decoded row into `rows` (unless null); the rows are the ones
// spng_decode_image writes.
bool decode_8_bit_rows(spng_ctx* ctx, RgbaImage& image, ProgressSpan progress, RowPublication* rows,
                       std::string& error) {
    int rc = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8,
                               SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    const size_t row_bytes = size_t(image.width) * 4;
    for (uint32_t y = 0; rc == 0 && y < image.height; ++y) {
        rc = spng_decode_row(ctx, image.pixels.data() + image.offset(0, y), row_bytes);
        if (rc == SPNG_EOI && y + 1 == image.height) rc = 0;
        if (rc == 0 && rows != nullptr) rows->publish(y + 1);
        progress.report(y + 1, image.height);
    }
    if (rc != 0) {
        error = spng_strerror(rc);
        return false;
    }
    return true;
}

void append_be32(std::vector<uint8_t>& out, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                              uint8_t(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

// One chunk: length, type, data, CRC.
void append_chunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data,
                  size_t length) {
    append_be32(out, uint32_t(length));
    const size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    const uLong crc = crc32(crc32(0, nullptr, 0), out.data() + type_at, uInt(length + 4));
    append_be32(out, uint32_t(crc));
}

// The file: signature, header, the zlib stream (given in pieces) cut into image data chunks
// of kIdatChunkBytes, end.
void write_png_file(uint32_t width, uint32_t height,
                    const std::vector<std::vector<uint8_t>>& stream, std::vector<uint8_t>& out) {
    size_t stream_bytes = 0;
    for (const std::vector<uint8_t>& piece : stream)
        stream_bytes += piece.size();
    const size_t chunks = (stream_bytes + kIdatChunkBytes - 1) / kIdatChunkBytes;
    out.clear();
    reserve_picture_bytes(out, kPngSignature.size() + 25 + stream_bytes + chunks * 12 + 12);
    out.insert(out.end(), kPngSignature.begin(), kPngSignature.end());

    std::vector<uint8_t> header;
    append_be32(header, width);
    append_be32(header, height);
    const uint8_t depth_type_methods[5] = {8, 6, 0, 0, 0};  // 8 bits, RGBA, no interlace
    header.insert(header.end(), depth_type_methods, depth_type_methods + 5);
    append_chunk(out, "IHDR", header.data(), header.size());

    // The chunks do not line up with the pieces: each chunk's data is gathered from as many
    // pieces as it spans, straight into the file, and its CRC computed there.
    size_t piece = 0, taken = 0;
    for (size_t left = stream_bytes; left > 0;) {
        const size_t length = std::min(kIdatChunkBytes, left);
        append_be32(out, uint32_t(length));
        const size_t type_at = out.size();
        out.insert(out.end(), {'I', 'D', 'A', 'T'});
        for (size_t need = length; need > 0;) {
            const std::vector<uint8_t>& from = stream[piece];
            const size_t n = std::min(need, from.size() - taken);
            out.insert(out.end(), from.begin() + ptrdiff_t(taken),
                       from.begin() + ptrdiff_t(taken + n));
            need -= n;
            taken += n;
            if (taken == from.size()) ++piece, taken = 0;
        }
        append_be32(out,
                    uint32_t(crc32(crc32(0, nullptr, 0), out.data() + type_at, uInt(length + 4))));
        left -= length;
    }
    append_chunk(out, "IEND", nullptr, 0);
}

}  // namespace

std::optional<RgbaImage> decode_png(std::span<const uint8_t> bytes, std::string& error,
                                    ProgressSpan progress) {
    return decode_png(bytes, error, progress, nullptr);
}

std::optional<RgbaImage> decode_png(std::span<const uint8_t> bytes, std::string& error,
                                    ProgressSpan progress, RowPublication* rows) {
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
    WithdrawUnlessHandedOn withdraw(rows);  // before `image` goes, on every failure
    // Only rows that are not interlaced come out whole and from the top.
    const bool interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    if (interlaced && rows != nullptr) {
        rows->withdraw();  // publishes nothing: no reader waits for rows
        rows = nullptr;
    }
    if (rows != nullptr) rows->announce(image.width, image.height);
    resize_picture_bytes(image.pixels, size_t(image.width) * image.height * 4);
    if (rows != nullptr) rows->begin(image.width, image.height, image.pixels.data());
    if (ihdr.bit_depth == 16) {
        if (!decode_16_bit_rows(ctx.get(), ihdr, image, progress, rows, error)) return std::nullopt;
    } else if ((progress.active() || rows != nullptr) && !interlaced) {
        if (!decode_8_bit_rows(ctx.get(), image, progress, rows, error)) return std::nullopt;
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
    withdraw.handed_on();
    return image;
}

bool encode_png(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error,
                ProgressSpan progress) {
    return encode_png(image, out, error, PngEncodeOptions{}, progress);
}

bool encode_png(const RgbaImage& image, std::vector<uint8_t>& out, std::string& error,
                const PngEncodeOptions& options, ProgressSpan progress) {
    const size_t row_bytes = size_t(image.width) * 4;
    const PngRowSource rows = [&image, row_bytes](uint32_t y0, uint32_t, std::vector<uint8_t>&) {
        return image.pixels.data() + y0 * row_bytes;
    };
    return encode_png_rows(image.width, image.height, rows, out, error, options, progress);
}

bool encode_png_rows(uint32_t width, uint32_t height, const PngRowSource& rows,
                     std::vector<uint8_t>& out, std::string& error, const PngEncodeOptions& options,
                     ProgressSpan progress) {
    if (width == 0 || height == 0 || width > kPngMaxDimension || height > kPngMaxDimension) {
        error = "PNG cannot hold a picture of " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels";
        return false;
    }
    const size_t row_bytes = size_t(width) * 4;
    const size_t filtered_row = row_bytes + 1;
    if (filtered_row > kMaxFilteredRowBytes) {
        error = "the picture's rows are too long for the PNG encoder";
        return false;
    }
    // Bands of whole rows, laid out by size alone so that the file is the same on any machine.
    const size_t band_target = options.band_bytes != 0 ? options.band_bytes : kBandBytes;
    const size_t band_rows = std::max<size_t>(1, band_target / filtered_row);
    const size_t band_count = (height + band_rows - 1) / band_rows;
    const size_t dictionary_rows = (kDeflateDictionaryBytes + filtered_row - 1) / filtered_row;

    const BandSource filter_band = [&](size_t band, BandData& data) {
        const size_t first = band * band_rows;
        const size_t end = std::min<size_t>(height, first + band_rows);
        // The rows before the band are filtered again here, as their bytes prime the band's
        // dictionary and filtering is cheap beside deflating; the row before those is only
        // read, as the one above the first of them.
        const size_t start = first - std::min(first, dictionary_rows);
        const size_t above = start == 0 ? 0 : start - 1;
        const uint8_t* picture = rows(uint32_t(above), uint32_t(end), data.scratch);
        auto row = [&](size_t y) { return picture + (y - above) * row_bytes; };
        data.bytes.resize((end - start) * filtered_row);
        data.preceding = (first - start) * filtered_row;
        for (size_t y = start; y < end; ++y) {
            filter_png_row(row(y), y == 0 ? nullptr : row(y - 1), row_bytes,
                           data.bytes.data() + (y - start) * filtered_row);
        }
    };
    const DeflateSettings settings{kCompressionLevel, kCompressionStrategy, kMemoryLevel,
                                   kFlatMemoryLevel, kFlatBandRatio};
    const unsigned threads = options.threads != 0 ? options.threads : usable_cores();
    std::vector<std::vector<uint8_t>> stream;
    if (!deflate_bands(band_count, filter_band, settings, threads, stream, error, progress))
        return false;
    write_png_file(width, height, stream, out);
    return true;
}

}  // namespace pixveil
