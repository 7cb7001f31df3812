// Capturing the colour description and pixel density of an opened file, by its container; see
// picture_metadata.h. Each reader takes only what it recognises in full and notes whether the
// file says anything more.
#include "fileio/picture_metadata.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "fileio/bmp_codec.h"
#include "fileio/heif_codec.h"
#include "fileio/jpeg_metadata.h"
#include "fileio/jxl_codec.h"
#include "fileio/png_metadata.h"
#include "fileio/png_orientation.h"
#include "fileio/png_text_chunk.h"
#include "fileio/tiff_ifd_metadata.h"
#include "fileio/webp_metadata.h"

namespace pixveil {

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return lower;
}

// PNG chunks that say nothing beyond how to show the pixels: their layout, palette and
// transparency, colour, density, the display hints of an HDR picture and the frames of an
// animation. Any other chunk, known or not, is metadata that the keep-list does not carry.
constexpr std::string_view kPngPictureChunks[] = {
    "IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "cICP",
    "pHYs", "bKGD", "sBIT", "hIST", "mDCV", "cLLI", "acTL", "fcTL", "fdAT",
};

// The data size of each PNG colour chunk that is carried as it is.
struct ColourChunk {
    std::string_view type;
    size_t size;
};
constexpr ColourChunk kPngColourChunks[] = {{"sRGB", 1}, {"gAMA", 4}, {"cHRM", 32}, {"cICP", 4}};

// The profile of an iCCP chunk's data (keyword, zero, method 0, zlib stream), when it describes
// RGB data. Bytes after the zlib stream are no part of it.
std::vector<uint8_t> iccp_profile(std::span<const uint8_t> data) {
    const auto keyword_end = std::find(data.begin(), data.end(), uint8_t(0));
    if (keyword_end == data.begin() || data.end() - keyword_end < 2 || keyword_end[1] != 0) {
        return {};
    }
    const std::span<const uint8_t> compressed(keyword_end + 2, data.end());
    const std::optional<InflatedZlib> profile =
        inflate_zlib_stream(compressed, kMaxColourProfileBytes);
    if (!profile) return {};
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(profile->data.data()),
                                         profile->data.size());
    if (!is_rgb_icc_profile(bytes)) return {};
    return {bytes.begin(), bytes.end()};
}

void capture_png(std::span<const uint8_t> file, PictureMetadata& out) {
    visit_png_chunks(file, [&out](std::string_view type, std::span<const uint8_t> data) {
        if (std::find(std::begin(kPngPictureChunks), std::end(kPngPictureChunks), type) ==
            std::end(kPngPictureChunks)) {
            out.has_other = true;
            return;
        }
        if (type == "iCCP") {
            if (out.icc_profile.empty()) out.icc_profile = iccp_profile(data);
            return;
        }
        if (type == "pHYs") {
            if (data.size() != 9 || out.resolution) return;
            const uint32_t x = be32(data.data()), y = be32(data.data() + 4);
            if (x == 0 || y == 0 || data[8] > 1) return;
            out.resolution = Resolution{
                double(x), double(y), data[8] == 1 ? ResolutionUnit::Metre : ResolutionUnit::None};
            return;
        }
        for (const ColourChunk& colour : kPngColourChunks) {
            if (type != colour.type || data.size() != colour.size) continue;
            const bool seen =
                std::any_of(out.png_colour_chunks.begin(), out.png_colour_chunks.end(),
                            [&](const std::vector<uint8_t>& c) {
                                return std::memcmp(c.data() + 4, type.data(), 4) == 0;
                            });
            if (!seen) out.png_colour_chunks.push_back(make_png_chunk(type, data));
        }
    });
}

// A density of an aspect only that is 1 : 1 says nothing.
bool says_something(const Resolution& r) {
    return r.unit != ResolutionUnit::None || r.x != r.y;
}

}  // namespace

bool is_rgb_icc_profile(std::span<const uint8_t> profile) {
    // The header is 128 bytes: the data colour space at 16, the signature "acsp" at 36.
    return profile.size() >= 128 && std::memcmp(profile.data() + 16, "RGB ", 4) == 0 &&
           std::memcmp(profile.data() + 36, "acsp", 4) == 0;
}

std::optional<Resolution> resolution_in_inches(const Resolution& r) {
    switch (r.unit) {
        case ResolutionUnit::None:
            return std::nullopt;
        case ResolutionUnit::Inch:
            return r;
        case ResolutionUnit::Centimetre:
            return Resolution{r.x * 2.54, r.y * 2.54, ResolutionUnit::Inch};
        case ResolutionUnit::Metre: {
            const auto inches = [](double per_metre) {
                return std::round(per_metre * 0.0254 * 100) / 100;
            };
            return Resolution{inches(r.x), inches(r.y), ResolutionUnit::Inch};
        }
    }
    return std::nullopt;
}

uint32_t pixels_per_metre(double value, ResolutionUnit unit) {
    const double scale = unit == ResolutionUnit::Inch         ? 1 / 0.0254
                         : unit == ResolutionUnit::Centimetre ? 100
                                                              : 1;
    return uint32_t(std::clamp(std::round(value * scale), 1.0, double(INT32_MAX)));
}

PictureMetadata capture_picture_metadata(std::span<const uint8_t> file, std::string_view extension,
                                         int orientation) {
    PictureMetadata out;
    const std::string format = lower_ascii(extension);
    if (format == "png") {
        capture_png(file, out);
    } else if (format == "jpg" || format == "jpeg") {
        capture_jpeg_metadata(file, out);
    } else if (format == "webp") {
        capture_webp_metadata(file, out);
    } else if (format == "tif" || format == "tiff") {
        TiffIfdDescription tiff = describe_tiff_ifd0(file);
        out.icc_profile = std::move(tiff.icc_profile);
        out.resolution = tiff.resolution;
        out.has_other = tiff.has_other;
    } else if (format == "heic" || format == "heif" || format == "avif") {
        capture_heif_metadata(file, out);
    } else if (format == "jxl") {
        capture_jxl_metadata(file, out);
    } else if (format == "bmp") {
        out.resolution = bmp_resolution(file);
    }
    if (out.resolution && !says_something(*out.resolution)) out.resolution.reset();
    if (out.resolution && orientation_swaps_sides(orientation)) {
        std::swap(out.resolution->x, out.resolution->y);
    }
    return out;
}

}  // namespace pixveil
