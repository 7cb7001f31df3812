// Reading and writing the metadata segments of JPEG files; see jpeg_metadata.h. All input here
// is outside data: every length is checked against the bytes there are, in 64-bit arithmetic.
#include "fileio/jpeg_metadata.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include "fileio/jpeg_segments.h"
#include "fileio/tiff_ifd_metadata.h"

namespace pixveil {

namespace {

constexpr uint8_t kApp0 = 0xE0, kApp1 = 0xE1, kApp2 = 0xE2, kApp14 = 0xEE, kComment = 0xFE;
constexpr uint8_t kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr uint8_t kJfifSignature[5] = {'J', 'F', 'I', 'F', 0};
constexpr uint8_t kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint8_t kAdobeSignature[5] = {'A', 'd', 'o', 'b', 'e'};

// The size test comes first, so a segment shorter than the prefix is a plain mismatch and
// std::equal does not read past its end.
bool starts_with(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

uint16_t be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// The JFIF density: unit 0 for an aspect, 1 for inches, 2 for centimetres.
std::optional<Resolution> jfif_resolution(std::span<const uint8_t> data) {
    // Offsets count from the signature: five bytes of it, two of version, the unit at 7 and the
    // two big-endian densities at 8 and 10, hence at least 12 bytes.
    if (data.size() < 12) return std::nullopt;
    const uint8_t unit = data[7];
    const uint16_t x = be16(data.data() + 8), y = be16(data.data() + 10);
    if (x == 0 || y == 0 || unit > 2) return std::nullopt;
    return Resolution{double(x), double(y),
                      unit == 1   ? ResolutionUnit::Inch
                      : unit == 2 ? ResolutionUnit::Centimetre
                                  : ResolutionUnit::None};
}

// The length field counts its own two bytes but not the marker's two. It holds 16 bits, so the
// caller must keep head and data together within 65533 bytes; higher bits would be dropped.
void append_segment(std::vector<uint8_t>& out, uint8_t marker, std::span<const uint8_t> head,
                    std::span<const uint8_t> data) {
    const size_t length = 2 + head.size() + data.size();
    out.insert(out.end(), {0xFF, marker, uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), data.begin(), data.end());
}

// JFIF's 16-bit density for a resolution: the unit it has, inches for pixels per metre.
std::vector<uint8_t> jfif_header(const std::optional<Resolution>& resolution) {
    uint8_t unit = 0;
    double x = 1, y = 1;
    if (resolution) {
        const Resolution r = resolution->unit == ResolutionUnit::Metre
                                 ? *resolution_in_inches(*resolution)
                                 : *resolution;
        unit = r.unit == ResolutionUnit::Inch ? 1 : r.unit == ResolutionUnit::Centimetre ? 2 : 0;
        x = std::round(r.x), y = std::round(r.y);
        // A density that rounds to 0 (0.4, say) or exceeds 16 bits cannot be stored, so both
        // values fall back to the unitless 1:1.
        if (x < 1 || y < 1 || x > 65535 || y > 65535) unit = 0, x = 1, y = 1;
    }
    std::vector<uint8_t> data(kJfifSignature, kJfifSignature + 5);
    // Version 1.1, the unit, both densities high byte first, and a 0 x 0 thumbnail: 14 bytes with
    // the signature. A density of 300 is written as 1, 44.
    data.insert(data.end(), {1, 1, unit, uint8_t(unsigned(x) >> 8), uint8_t(unsigned(x)),
                             uint8_t(unsigned(y) >> 8), uint8_t(unsigned(y)), 0, 0});
    return data;
}

}  // namespace

// Data without a JPEG start marker leaves `out` untouched. Otherwise the resolution is always
// assigned, even if empty, while the profile and has_other are only written when something is
// found.
void capture_jpeg_metadata(std::span<const uint8_t> f, PictureMetadata& out) {
    if (f.size() < 4 || f[0] != 0xFF || f[1] != 0xD8) return;
    std::optional<Resolution> jfif, exif;
    // Keyed by sequence number, so the pieces are joined in the right order however the file
    // arranges them. The spans point into `f`; nothing is copied until the set proves complete.
    std::map<uint8_t, std::span<const uint8_t>> icc_pieces;
    uint8_t icc_count = 0;
    bool icc_damaged = false;
    visit_jpeg_header_segments(f, [&](uint8_t marker, std::span<const uint8_t> data) {
        if (marker == kApp0 && starts_with(data, kJfifSignature)) {
            // The first JFIF segment with a usable density wins; later ones cannot replace it.
            if (!jfif) jfif = jfif_resolution(data);
            // A JFIF thumbnail shows the unedited picture.
            if (data.size() >= 14 && data[12] != 0 && data[13] != 0) out.has_other = true;
        } else if (marker == kApp2 && starts_with(data, kIccSignature)) {
            if (data.size() < 14) {
                icc_damaged = true;
                return true;
            }
            const uint8_t sequence = data[12], count = data[13];
            // Pieces are numbered from 1 and must agree on the count. A zero, out-of-range or
            // repeated number, or a differing count, discards the whole profile, not just that
            // piece.
            if (sequence == 0 || sequence > count || (icc_count != 0 && count != icc_count) ||
                icc_pieces.count(sequence) != 0) {
                icc_damaged = true;
            }
            icc_count = count;
            icc_pieces.emplace(sequence, data.subspan(14));
        } else if (marker == kApp1 && starts_with(data, kExifSignature)) {
            const TiffIfdDescription ifd = describe_tiff_ifd0(data);
            if (!exif) exif = ifd.resolution;
            if (ifd.has_other) out.has_other = true;
        } else if (marker == kApp14 && starts_with(data, kAdobeSignature)) {
            // The colour transform of the scan, needed to decode it.
        } else if ((marker >= kApp0 && marker <= 0xEF) || marker == kComment) {
            out.has_other = true;
        }
        return true;
    });

    // The numbers are distinct and lie in 1..count, so an equal size means no gap: pieces 1 and 3
    // of 3 give a size of 2 and no profile.
    if (!icc_damaged && icc_count != 0 && icc_pieces.size() == icc_count) {
        // Summed before anything is allocated, so an oversized profile costs no memory.
        uint64_t total = 0;
        for (const auto& piece : icc_pieces)
            total += piece.second.size();
        if (total <= kMaxColourProfileBytes) {
            std::vector<uint8_t> profile;
            profile.reserve(size_t(total));
            for (const auto& piece : icc_pieces)
                profile.insert(profile.end(), piece.second.begin(), piece.second.end());
            if (is_rgb_icc_profile(profile)) out.icc_profile = std::move(profile);
        }
    }
    // A JFIF density with a real unit comes first, then Exif's resolution; a unitless JFIF
    // density, which only gives an aspect, is used when Exif has none.
    if (jfif && jfif->unit != ResolutionUnit::None) {
        out.resolution = jfif;
    } else if (exif) {
        out.resolution = exif;
    } else {
        out.resolution = jfif;
    }
}

// Builds the start marker, a new JFIF segment, the profile's pieces and then the remaining bytes
// of `jpeg` unchanged, so the picture is not encoded again. Input without a start marker is
// returned as it is.
std::vector<uint8_t> jpeg_with_metadata(const std::vector<uint8_t>& jpeg,
                                        const PictureMetadata& metadata) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return jpeg;
    // Where copying from `jpeg` resumes. It stays just after the start marker unless a complete
    // JFIF segment follows, which is then skipped.
    size_t rest = 2;
    // libjpeg's own JFIF header, right after SOI, is the one replaced.
    if (jpeg[2] == 0xFF && jpeg[3] == kApp0 && jpeg.size() >= 6) {
        const size_t length = be16(jpeg.data() + 4);
        const std::span<const uint8_t> data(jpeg.data() + 6, std::min(jpeg.size() - 6, length));
        if (length >= 2 && 4 + length <= jpeg.size() && starts_with(data, kJfifSignature)) {
            // Start marker, segment marker, then the length, which includes its own two bytes: a
            // length of 16 resumes at byte 20.
            rest = 2 + 2 + length;
        }
    }
    const std::vector<uint8_t>& profile = metadata.icc_profile;
    // Rounded up, so a last partial piece gets a segment of its own; an empty profile gives 0.
    const size_t pieces = (profile.size() + kIccBytesPerJpegSegment - 1) / kIccBytesPerJpegSegment;
    // A profile of more than 255 pieces (over 16 MB) cannot be written in APP2 segments.
    const bool with_profile = !profile.empty() && pieces <= 255;

    std::vector<uint8_t> out;
    // 20 is the two bytes of start marker plus the 18-byte JFIF segment; each profile piece adds 4
    // bytes of marker and length and a 14-byte head.
    out.reserve(jpeg.size() + 20 + (with_profile ? profile.size() + pieces * 18 : 0));
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
    append_segment(out, kApp0, jfif_header(metadata.resolution), {});
    if (with_profile) {
        for (size_t i = 0; i < pieces; ++i) {
            uint8_t head[14];
            std::memcpy(head, kIccSignature, 12);
            // Numbered from 1, as capture_jpeg_metadata expects; the limit of 255 pieces keeps
            // both the number and the count within a byte.
            head[12] = uint8_t(i + 1);
            head[13] = uint8_t(pieces);
            const size_t from = i * kIccBytesPerJpegSegment;
            const size_t size = std::min(kIccBytesPerJpegSegment, profile.size() - from);
            append_segment(out, kApp2, head, std::span<const uint8_t>(profile.data() + from, size));
        }
    }
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(rest), jpeg.end());
    return out;
}

}  // namespace pixveil
