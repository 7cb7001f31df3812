// Reading colour and pixel density out of IFD0, and writing an Exif block with only a density;
// see tiff_ifd_metadata.h. All input here is outside data: every read is bounds-checked in
// 64-bit arithmetic, and only IFD0 is visited, so no input can loop.
#include "fileio/tiff_ifd_metadata.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pixveil {

namespace {

constexpr uint16_t kXResolution = 282;
constexpr uint16_t kYResolution = 283;
constexpr uint16_t kResolutionUnit = 296;
constexpr uint16_t kIccProfile = 34675;

constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeRational = 5;

// The tags that lay out the pixels or describe their colour and density, and nothing else: a
// directory made of these alone tells nothing about a place, a person or a device.
constexpr uint16_t kPictureTags[] = {
    254,   255,                      // subfile type
    256,   257, 258, 259,            // width, length, bits per sample, compression
    262,   263, 264, 265, 266,       // photometric, thresholding, cell size, fill order
    273,   274, 277, 278, 279,       // strip offsets, orientation, samples, rows, byte counts
    280,   281, 282, 283, 284,       // min/max sample, resolutions, planar configuration
    290,   291, 292, 293, 296, 297,  // grey response, fax options, resolution unit, page
    301,   317, 318, 319, 320,       // transfer function, predictor, white point, primaries, map
    321,   322, 323, 324, 325,       // halftone hints, tiles
    332,   338, 339, 340, 341,       // ink set, extra samples, sample format, min/max values
    347,                             // JPEG tables
    512,   513, 514, 515, 517, 518, 519, 520, 521,  // old-style JPEG
    529,   530, 531, 532,                           // YCbCr coefficients, subsampling, positioning
    34675,                                          // ICC profile
};

bool is_picture_tag(uint16_t tag) {
    return std::find(std::begin(kPictureTags), std::end(kPictureTags), tag) !=
           std::end(kPictureTags);
}

struct Reader {
    std::span<const uint8_t> bytes;
    bool big_endian = false;

    bool fits(uint64_t at, uint64_t size) const {
        return at <= bytes.size() && bytes.size() - at >= size;
    }
    uint64_t get(uint64_t at, int size) const {
        uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v = v << 8 | bytes[at + (big_endian ? i : size - 1 - i)];
        return v;
    }
};

struct Entry {
    uint16_t tag;
    uint16_t type;
    uint64_t count;
    uint64_t value_at;  // where the value bytes start, checked to fit
};

uint64_t type_size(uint16_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;  // byte, ASCII, signed byte, undefined
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
        case 13:
            return 4;
        case 5:
        case 10:
        case 12:
        case 16:
        case 17:
        case 18:
            return 8;
        default:
            return 0;
    }
}

// The value of a SHORT, LONG or RATIONAL entry with one value; nothing otherwise.
std::optional<double> number_of(const Reader& r, const Entry& e) {
    if (e.count != 1) return std::nullopt;
    if (e.type == kTypeShort) return double(r.get(e.value_at, 2));
    if (e.type == kTypeLong) return double(r.get(e.value_at, 4));
    if (e.type == kTypeRational) {
        const uint64_t denominator = r.get(e.value_at + 4, 4);
        if (denominator == 0) return std::nullopt;
        return double(r.get(e.value_at, 4)) / double(denominator);
    }
    return std::nullopt;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A density as a fraction: whole numbers exactly, others to 1/10000.
std::pair<uint32_t, uint32_t> as_rational(double value) {
    const double clamped = std::clamp(value, 0.0, 400000.0);
    if (clamped == std::floor(clamped)) return {uint32_t(clamped), 1};
    return {uint32_t(std::lround(clamped * 10000)), 10000};
}

}  // namespace

TiffIfdDescription describe_tiff_ifd0(std::span<const uint8_t> tiff) {
    TiffIfdDescription out;
    out.has_other = true;  // until the directory is read whole
    if (tiff.size() >= 6 && std::memcmp(tiff.data(), "Exif\0\0", 6) == 0) tiff = tiff.subspan(6);
    if (tiff.size() < 8) return out;
    Reader r{tiff, false};
    if (tiff[0] == 'M' && tiff[1] == 'M') {
        r.big_endian = true;
    } else if (tiff[0] != 'I' || tiff[1] != 'I') {
        return out;
    }
    const uint64_t version = r.get(2, 2);
    uint64_t ifd = 0;
    int count_size = 0, entry_size = 0, inline_size = 0, offset_size = 0;
    if (version == 42) {
        ifd = r.get(4, 4);
        count_size = 2, entry_size = 12, inline_size = 4, offset_size = 4;
    } else if (version == 43) {
        if (tiff.size() < 16 || r.get(4, 2) != 8) return out;
        ifd = r.get(8, 8);
        count_size = 8, entry_size = 20, inline_size = 8, offset_size = 8;
    } else {
        return out;
    }
    if (!r.fits(ifd, uint64_t(count_size))) return out;
    const uint64_t entries = r.get(ifd, count_size);
    const uint64_t first = ifd + uint64_t(count_size);
    if (entries > (tiff.size() - first) / uint64_t(entry_size)) return out;

    bool other = false;
    std::optional<double> x, y;
    uint64_t unit = 2;  // inches when the tag is missing
    for (uint64_t i = 0; i < entries; ++i) {
        const uint64_t e = first + i * uint64_t(entry_size);
        const auto tag = uint16_t(r.get(e, 2));
        if (!is_picture_tag(tag)) {
            other = true;
            continue;
        }
        if (tag != kXResolution && tag != kYResolution && tag != kResolutionUnit &&
            tag != kIccProfile) {
            continue;
        }
        Entry entry{tag, uint16_t(r.get(e + 2, 2)), r.get(e + 4, count_size == 2 ? 4 : 8), 0};
        const uint64_t size = type_size(entry.type);
        if (size == 0 || entry.count > tiff.size() / size) continue;
        const uint64_t bytes = size * entry.count;
        const uint64_t inline_at = e + 4 + uint64_t(offset_size == 4 ? 4 : 8);
        entry.value_at = bytes <= uint64_t(inline_size) ? inline_at : r.get(inline_at, offset_size);
        if (!r.fits(entry.value_at, bytes)) continue;
        if (tag == kIccProfile) {
            const std::span<const uint8_t> profile = tiff.subspan(entry.value_at, bytes);
            if (bytes <= kMaxColourProfileBytes && is_rgb_icc_profile(profile)) {
                out.icc_profile.assign(profile.begin(), profile.end());
            }
        } else if (tag == kResolutionUnit) {
            unit = number_of(r, entry).value_or(2);
        } else {
            (tag == kXResolution ? x : y) = number_of(r, entry);
        }
    }
    const uint64_t next_at = first + entries * uint64_t(entry_size);
    if (!r.fits(next_at, uint64_t(offset_size)) || r.get(next_at, offset_size) != 0) other = true;
    out.has_other = other;

    if (x && y && *x > 0 && *y > 0 && std::isfinite(*x) && std::isfinite(*y)) {
        const ResolutionUnit kind = unit == 3   ? ResolutionUnit::Centimetre
                                    : unit == 1 ? ResolutionUnit::None
                                                : ResolutionUnit::Inch;
        out.resolution = Resolution{*x, *y, kind};
    }
    return out;
}

std::vector<uint8_t> exif_block_with_resolution(const Resolution& resolution) {
    // Header, IFD0 of three entries and no next directory, then the two fractions.
    constexpr uint32_t kIfd = 8, kEntries = 3;
    constexpr uint32_t kValues = kIfd + 2 + kEntries * 12 + 4;
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    put32(out, kIfd);
    put16(out, kEntries);
    const uint32_t unit = resolution.unit == ResolutionUnit::Centimetre ? 3
                          : resolution.unit == ResolutionUnit::None     ? 1
                                                                        : 2;
    const Resolution in_unit =
        resolution.unit == ResolutionUnit::Metre ? *resolution_in_inches(resolution) : resolution;
    const uint16_t tags[2] = {kXResolution, kYResolution};
    for (uint32_t i = 0; i < 2; ++i) {
        put16(out, tags[i]);
        put16(out, kTypeRational);
        put32(out, 1);
        put32(out, kValues + i * 8);
    }
    put16(out, kResolutionUnit);
    put16(out, kTypeShort);
    put32(out, 1);
    put32(out, unit);
    put32(out, 0);
    for (const double value : {in_unit.x, in_unit.y}) {
        const auto [numerator, denominator] = as_rational(value);
        put32(out, numerator);
        put32(out, denominator);
    }
    return out;
}

}  // namespace pixveil
