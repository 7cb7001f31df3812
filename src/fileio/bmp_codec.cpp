// BMP reading with a strict decoder of its own, and writing over stb_image_write (32-bit BGRA
// with a version 4 header, so alpha survives).
//
// Read: Windows headers of 40 to 124 bytes and OS/2 headers of 12 and 16 to 64 bytes; 1, 2,
// 4 and 8 bits per pixel through a palette, 16 and 32 bits with bit fields (5-5-5 and BGRA by
// default), 24-bit BGR; RLE8 and RLE4 with deltas; embedded PNG and JPEG; bottom-up and
// top-down rows. Every read is checked against the end of the file, and the picture size is
// checked before anything is allocated.
//
// Defined results where files go beyond the format: a palette index past the stored palette
// is opaque black (as browsers show it, and as the GIF decoder does); pixels that RLE data
// skips with a delta or an early end of line or picture are transparent; a 32-bit picture
// without bit fields whose fourth bytes are all 0 is opaque, since writers that leave that
// byte unused fill it with zeros. An alpha mask that a header states is always honoured.
#include "fileio/bmp_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "editing/picture_memory.h"
#include "fileio/decode_size_limit.h"
#include "fileio/jpeg_codec.h"
#include "fileio/png_codec.h"
#include "fileio/stb_memory_writer.h"

namespace pixveil {

namespace {

// ---------------------------------------------------------------------------------------
// Header

constexpr size_t kFileHeaderBytes = 14;
constexpr const char* kTruncated = "the file ends before the picture is complete";

enum class Compression { Rgb, Rle8, Rle4, BitFields, Jpeg, Png };

struct BitField {
    uint32_t mask = 0;
    int shift = 0;  // of the lowest bit of the mask
    int bits = 0;   // width of the mask from its lowest to its highest set bit

    static BitField of(uint32_t mask) {
        BitField field;
        field.mask = mask;
        if (mask == 0) return field;
        field.shift = std::countr_zero(mask);
        field.bits = std::bit_width(mask >> field.shift);
        return field;
    }

    // The field of `pixel` scaled to 8 bits: wider fields keep their top 8 bits, narrower
    // ones repeat their bits downwards (5 bits abcde become abcdeabc).
    uint8_t extract(uint32_t pixel) const {
        if (bits == 0) return 0;  // no mask: the channel is absent
        uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return uint8_t(v >> (bits - 8));
        uint32_t out = 0;
        for (int filled = 0; filled < 8; filled += bits)
            out |= filled + bits <= 8 ? v << (8 - filled - bits) : v >> (filled + bits - 8);
        return uint8_t(out);
    }
};

struct BmpHeader {
    uint32_t pixel_offset = 0;
    uint32_t info_size = 0;
    bool os2 = false;
    int64_t width = 0;
    int64_t height = 0;  // positive; `top_down` says the row order
    bool top_down = false;
    uint16_t bit_count = 0;
    uint32_t compression_code = 0;
    Compression compression = Compression::Rgb;
    uint32_t image_size = 0;
    uint32_t colours_used = 0;
    std::array<BitField, 4> fields;  // red, green, blue, alpha
    bool has_alpha = false;
    bool alpha_may_be_unused = false;  // 32-bit without bit fields: all 0 means opaque
    size_t palette_start = 0;          // where the palette (or the masks after the header) begins
    size_t palette_entry_bytes = 4;
};

uint16_t le16(std::span<const uint8_t> b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
uint32_t le32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

std::string hex_bytes(std::span<const uint8_t> bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < std::min(count, bytes.size()); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%s0x%02X", i == 0 ? "" : " ", bytes[i]);
        text += hex;
    }
    return text;
}

bool parse_header(std::span<const uint8_t> bytes, BmpHeader& h, std::string& error) {
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        error = "not a BMP file: it starts with " + hex_bytes(bytes, 2) + " instead of \"BM\"";
        return false;
    }
    if (bytes.size() < kFileHeaderBytes + 4) {
        error = kTruncated;
        return false;
    }
    h.pixel_offset = le32(bytes, 10);
    h.info_size = le32(bytes, kFileHeaderBytes);
    const size_t info = kFileHeaderBytes;
    if (h.info_size == 12) {
        h.os2 = true;
    } else if (h.info_size == 40 || h.info_size == 52 || h.info_size == 56 || h.info_size == 108 ||
               h.info_size == 124) {
        h.os2 = false;
    } else if (h.info_size >= 16 && h.info_size <= 64) {
        h.os2 = true;  // OS/2 2.x: any length up to 64, missing fields read as 0
    } else {
        error = "the BMP header size " + std::to_string(h.info_size) + " is not a known version";
        return false;
    }
    if (bytes.size() - info < h.info_size) {
        error = kTruncated;
        return false;
    }
    if (h.info_size == 12) {
        h.width = le16(bytes, info + 4);
        h.height = le16(bytes, info + 6);
        h.bit_count = le16(bytes, info + 10);
        h.palette_entry_bytes = 3;
    } else {
        // Fields past the end of a shortened OS/2 header are 0.
        std::array<uint8_t, 64> fields{};
        std::copy_n(bytes.begin() + info, std::min<size_t>(h.info_size, 64), fields.begin());
        const std::span<const uint8_t> f(fields);
        h.width = int32_t(le32(f, 4));
        const int32_t height = int32_t(le32(f, 8));
        h.top_down = height < 0;
        h.height = h.top_down ? -int64_t(height) : int64_t(height);
        h.bit_count = le16(f, 14);
        h.compression_code = le32(f, 16);
        h.image_size = le32(f, 20);
        h.colours_used = le32(f, 32);
    }
    h.palette_start = info + h.info_size;
    if (h.width <= 0 || h.height <= 0) {
        error = "the picture has no pixels (" + std::to_string(h.width) + " x " +
                std::to_string(h.height) + ")";
        return false;
    }

    // Compression and bit fields.
    const uint32_t code = h.compression_code;
    const std::string bits_text = std::to_string(h.bit_count) + "-bit";
    if (code == 0) {
        h.compression = Compression::Rgb;
    } else if (code == 1 && h.bit_count == 8) {
        h.compression = Compression::Rle8;
    } else if (code == 2 && h.bit_count == 4) {
        h.compression = Compression::Rle4;
    } else if ((code == 3 || code == 6) && !h.os2 && (h.bit_count == 16 || h.bit_count == 32)) {
        h.compression = Compression::BitFields;
    } else if (code == 4 && !h.os2) {
        h.compression = Compression::Jpeg;
    } else if (code == 5 && !h.os2) {
        h.compression = Compression::Png;
    } else if (h.os2 && code == 3) {
        error = "OS/2 Huffman-coded BMP files are not supported";
        return false;
    } else if (h.os2 && code == 4) {
        error = "OS/2 RLE24-coded BMP files are not supported";
        return false;
    } else {
        error = "compression " + std::to_string(code) + " is not valid for a " + bits_text +
                " BMP file";
        return false;
    }
    if (h.compression == Compression::Jpeg || h.compression == Compression::Png) return true;
    if (h.bit_count != 1 && h.bit_count != 2 && h.bit_count != 4 && h.bit_count != 8 &&
        h.bit_count != 16 && h.bit_count != 24 && h.bit_count != 32) {
        error = std::to_string(h.bit_count) + " bits per pixel is not a BMP pixel size";
        return false;
    }
    if (h.compression == Compression::BitFields) {
        // Version 2 and later headers hold the masks; a 40-byte one is followed by them.
        const size_t mask_count = h.info_size >= 56 || code == 6 ? 4 : 3;
        size_t at = info + 40;
        if (h.info_size == 40) {
            if (bytes.size() - h.palette_start < mask_count * 4) {
                error = kTruncated;
                return false;
            }
            h.palette_start += mask_count * 4;
        }
        for (size_t i = 0; i < mask_count; ++i)
            h.fields[i] = BitField::of(le32(bytes, at + i * 4));
        h.has_alpha = h.fields[3].mask != 0;
        if (h.fields[0].mask == 0 && h.fields[1].mask == 0 && h.fields[2].mask == 0) {
            error = "the bit fields give no colour";
            return false;
        }
    } else if (h.bit_count == 16) {
        h.fields = {BitField::of(0x7C00), BitField::of(0x03E0), BitField::of(0x001F), {}};
    } else if (h.bit_count == 32) {
        h.fields = {BitField::of(0x00FF0000), BitField::of(0x0000FF00), BitField::of(0x000000FF),
                    BitField::of(0xFF000000)};
        h.has_alpha = true;
        h.alpha_may_be_unused = true;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Pixels

using Palette = std::array<std::array<uint8_t, 4>, 256>;

// The stored palette entries, as R, G, B, 255; entries past them are opaque black. The
// palette ends where the pixel data begins.
Palette read_palette(std::span<const uint8_t> bytes, const BmpHeader& h, size_t pixel_start) {
    Palette palette;
    palette.fill({0, 0, 0, 255});
    if (h.bit_count > 8) return palette;
    const size_t capacity = size_t(1) << h.bit_count;
    size_t count = h.colours_used != 0 && h.colours_used < capacity ? h.colours_used : capacity;
    const size_t end = std::min(pixel_start, bytes.size());
    const size_t room = end > h.palette_start ? end - h.palette_start : 0;
    count = std::min(count, room / h.palette_entry_bytes);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes.data() + h.palette_start + i * h.palette_entry_bytes;
        palette[i] = {entry[2], entry[1], entry[0], 255};
    }
    return palette;
}

// Rows are stored bottom-up unless the height was negative.
uint32_t picture_row(const BmpHeader& h, uint64_t stored_row) {
    return uint32_t(h.top_down ? stored_row : uint64_t(h.height) - 1 - stored_row);
}

bool decode_uncompressed(std::span<const uint8_t> data, const BmpHeader& h, const Palette& palette,
                         RgbaImage& image, std::string& error) {
    const uint64_t row_bytes = (uint64_t(h.width) * h.bit_count + 31) / 32 * 4;
    const uint64_t last_row_bytes = (uint64_t(h.width) * h.bit_count + 7) / 8;
    // The last row need not carry its padding.
    const uint64_t needed = row_bytes * (uint64_t(h.height) - 1) + last_row_bytes;
    if (data.size() < needed) {
        error = "the file is too short for a picture of " + std::to_string(h.width) + " x " +
                std::to_string(h.height) + " pixels (" + std::to_string(data.size()) + " of " +
                std::to_string(needed) + " bytes of pixel data)";
        return false;
    }
    image = RgbaImage{uint32_t(h.width), uint32_t(h.height), {}};
    resize_picture_bytes(image.pixels, size_t(image.width) * image.height * 4);
    bool any_alpha = false;
    for (uint64_t r = 0; r < uint64_t(h.height); ++r) {
        const uint8_t* in = data.data() + r * row_bytes;
        uint8_t* out = image.pixels.data() + image.offset(0, picture_row(h, r));
        for (uint32_t x = 0; x < image.width; ++x, out += 4) {
            switch (h.bit_count) {
                case 1:
                case 2:
                case 4:
                case 8: {
                    const uint32_t bit = x * h.bit_count;
                    const uint32_t shift = 8 - h.bit_count - bit % 8;
                    const uint32_t index = (in[bit / 8] >> shift) & ((1u << h.bit_count) - 1);
                    std::copy_n(palette[index].begin(), 4, out);
                    break;
                }
                case 24: {
                    const uint8_t* p = in + size_t(x) * 3;
                    out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255;
                    break;
                }
                default: {
                    const uint8_t* p = in + size_t(x) * (h.bit_count / 8);
                    const uint32_t v =
                        h.bit_count == 16 ? uint32_t(p[0] | p[1] << 8) : le32({p, 4}, 0);
                    for (int c = 0; c < 3; ++c)
                        out[c] = h.fields[size_t(c)].extract(v);
                    out[3] = h.has_alpha ? h.fields[3].extract(v) : 255;
                    any_alpha = any_alpha || out[3] != 0;
                    break;
                }
            }
        }
    }
    if (h.alpha_may_be_unused && !any_alpha) {
        for (size_t i = 3; i < image.pixels.size(); i += 4)
            image.pixels[i] = 255;
    }
    return true;
}

// RLE8 (two pixels of 8 bits per run byte) and RLE4 (two alternating 4-bit pixels).
bool decode_rle(std::span<const uint8_t> data, const BmpHeader& h, const Palette& palette,
                RgbaImage& image, std::string& error) {
    image = make_blank_image(uint32_t(h.width), uint32_t(h.height));
    const bool four_bit = h.compression == Compression::Rle4;
    uint64_t x = 0, row = 0;
    size_t at = 0;
    const auto put = [&](uint32_t index) {
        if (x < image.width && row < image.height) {
            std::copy_n(palette[index].begin(), 4,
                        image.pixels.data() + image.offset(uint32_t(x), picture_row(h, row)));
        }
        ++x;
    };
    while (row < uint64_t(h.height)) {
        if (data.size() - at < 2) {
            error = kTruncated;
            return false;
        }
        const uint8_t count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count; ++i)
                put(four_bit ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0, ++row;
        } else if (value == 1) {  // end of picture
            break;
        } else if (value == 2) {  // delta: skip right and up
            if (data.size() - at < 2) {
                error = kTruncated;
                return false;
            }
            x += data[at], row += data[at + 1];
            at += 2;
        } else {  // a literal run of `value` pixels, padded to a 16-bit boundary
            const size_t run_bytes = four_bit ? (size_t(value) + 1) / 2 : value;
            const size_t padded = (run_bytes + 1) / 2 * 2;
            if (data.size() - at < run_bytes) {
                error = kTruncated;
                return false;
            }
            for (uint32_t i = 0; i < value; ++i) {
                const uint8_t b = data[at + (four_bit ? i / 2 : i)];
                put(four_bit ? (i % 2 == 0 ? b >> 4 : b & 15) : b);
            }
            at += std::min(padded, data.size() - at);
        }
    }
    return true;
}

// A PNG or JPEG stream stored as the pixel data.
bool decode_embedded(std::span<const uint8_t> data, const BmpHeader& h, RgbaImage& image,
                     std::string& error) {
    if (h.image_size != 0 && h.image_size < data.size()) data = data.first(h.image_size);
    const bool png = h.compression == Compression::Png;
    std::string reason;
    std::optional<RgbaImage> embedded = png ? decode_png(data, reason) : decode_jpeg(data, reason);
    if (!embedded) {
        error = std::string("the embedded ") + (png ? "PNG" : "JPEG") + " picture: " + reason;
        return false;
    }
    image = std::move(*embedded);
    return true;
}

}  // namespace

std::optional<RgbaImage> decode_bmp(std::span<const uint8_t> bytes, std::string& error) {
    BmpHeader header;
    if (!parse_header(bytes, header, error)) return std::nullopt;
    // An offset of 0 (some writers leave it so) means the pixels follow the palette.
    size_t pixel_start = header.pixel_offset;
    if (pixel_start == 0) {
        const size_t colours =
            header.bit_count <= 8
                ? (header.colours_used != 0 ? header.colours_used : size_t(1) << header.bit_count)
                : 0;
        pixel_start = header.palette_start + colours * header.palette_entry_bytes;
    }
    if (pixel_start < header.palette_start) {
        error = "the pixel data offset " + std::to_string(header.pixel_offset) +
                " points into the header";
        return std::nullopt;
    }
    if (pixel_start > bytes.size()) {
        error = "the pixel data offset " + std::to_string(pixel_start) +
                " lies past the end of the file (" + std::to_string(bytes.size()) + " bytes)";
        return std::nullopt;
    }
    const std::span<const uint8_t> data = bytes.subspan(pixel_start);
    RgbaImage image;
    if (header.compression == Compression::Jpeg || header.compression == Compression::Png) {
        if (!decode_embedded(data, header, image, error)) return std::nullopt;
        return image;
    }
    if (!check_decoded_size(uint64_t(header.width), uint64_t(header.height), error)) {
        return std::nullopt;
    }
    const Palette palette = read_palette(bytes, header, pixel_start);
    const bool rle =
        header.compression == Compression::Rle8 || header.compression == Compression::Rle4;
    const bool ok = rle ? decode_rle(data, header, palette, image, error)
                        : decode_uncompressed(data, header, palette, image, error);
    if (!ok) return std::nullopt;
    return image;
}

namespace {

// Where every BMP info header (BITMAPINFOHEADER and its later versions) keeps its densities:
// after the 14-byte file header, the header size, width, height, planes, bit count,
// compression and image size.
constexpr size_t kDensityAt = 14 + 24;

void put_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

uint32_t get_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::optional<Resolution> bmp_resolution(std::span<const uint8_t> bytes) {
    if (bytes.size() < kDensityAt + 8 || bytes[0] != 'B' || bytes[1] != 'M' ||
        get_le32(bytes.data() + 14) < 40) {
        return std::nullopt;
    }
    const auto x = int32_t(get_le32(bytes.data() + kDensityAt));
    const auto y = int32_t(get_le32(bytes.data() + kDensityAt + 4));
    if (x <= 0 || y <= 0) return std::nullopt;
    return Resolution{double(x), double(y), ResolutionUnit::Metre};
}

bool encode_bmp(const RgbaImage& image, const EncoderMetadata& metadata, std::vector<uint8_t>& out,
                std::string& error) {
    // The header stores the file size in 32 bits, and stb_image_write counts in int.
    if (uint64_t(image.width) * image.height * 4 > uint64_t(INT32_MAX) - 1024) {
        error = "the picture is too large for a BMP file";
        return false;
    }
    if (!stbi_write_bmp_to_func(append_stb_output, &out, int(image.width), int(image.height), 4,
                                image.pixels.data())) {
        error = "the encoder failed";
        return false;
    }
    if (metadata.resolution && metadata.resolution->unit != ResolutionUnit::None &&
        out.size() >= kDensityAt + 8 && get_le32(out.data() + 14) >= 40) {
        const Resolution& r = *metadata.resolution;
        put_le32(out.data() + kDensityAt, pixels_per_metre(r.x, r.unit));
        put_le32(out.data() + kDensityAt + 4, pixels_per_metre(r.y, r.unit));
    }
    return true;
}

}  // namespace pixveil
