// Preparing carried chunks for a saved PNG file; see saved_png_chunks.h.
#include "fileio/saved_png_chunks.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fileio/exif_orientation.h"
#include "fileio/exif_preview.h"
#include "fileio/exif_thumbnail.h"
#include "fileio/exif_xmp.h"
#include "fileio/photoshop_resources.h"
#include "fileio/png_metadata.h"
#include "fileio/png_orientation.h"
#include "fileio/png_text_chunk.h"
#include "fileio/raw_profile_text.h"
#include "fileio/xmp_thumbnail.h"

namespace pixveil {

namespace {

using Chunk = std::vector<uint8_t>;

bool is_type(const Chunk& chunk, const char* type) {
    return chunk.size() >= 12 && std::memcmp(chunk.data() + 4, type, 4) == 0;
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The data of a whole chunk whose length field fits its size.
std::optional<std::span<const uint8_t>> chunk_data(const Chunk& chunk) {
    if (chunk.size() < 12 || uint64_t(be32(chunk.data())) + 12 != chunk.size()) return std::nullopt;
    return std::span<const uint8_t>(chunk.data() + 8, chunk.size() - 12);
}

// ---- Exif and XMP as they go out

// Every Exif block that goes out passes here: its eXIf chunk, the hex Exif raw profile and the
// Exif resources of Photoshop blocks.
std::vector<uint8_t> exif_for_saved_file(std::span<const uint8_t> exif) {
    return exif_with_xmp_cleaned(
        exif_with_orientation_reset(exif_without_embedded_previews(exif_without_thumbnail(exif))));
}

std::string as_text(std::span<const uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Photoshop resource blocks without their thumbnails, Exif and XMP in them cleaned as in their
// own chunks; nothing when the blocks cannot be read or nothing in them changes.
std::optional<std::vector<uint8_t>> photoshop_resources_for_saved_file(
    std::span<const uint8_t> data) {
    std::optional<PhotoshopResources> resources = read_photoshop_resources(data);
    if (!resources) return std::nullopt;
    bool changed = std::erase_if(resources->blocks, [](const PhotoshopResource& block) {
                       return is_photoshop_thumbnail(block.id);
                   }) > 0;
    for (PhotoshopResource& block : resources->blocks) {
        std::vector<uint8_t> cleaned;
        if (block.id == kPhotoshopExif1 || block.id == kPhotoshopExif3) {
            cleaned = exif_for_saved_file(block.data);
        } else if (block.id == kPhotoshopXmp) {
            // XMP that cannot be read stays as it came, as in an XMP chunk.
            const std::optional<std::string> xmp = xmp_for_saved_file(as_text(block.data));
            if (!xmp) continue;
            cleaned.assign(xmp->begin(), xmp->end());
        } else {
            continue;
        }
        if (cleaned == block.data) continue;
        block.data = std::move(cleaned);
        changed = true;
    }
    if (!changed) return std::nullopt;
    return write_photoshop_resources(*resources);
}

// The new text of a raw profile chunk, or nothing to keep it as it was.
std::optional<std::string> raw_profile_for_saved_file(std::string_view keyword,
                                                      const std::string& text) {
    std::optional<RawProfile> profile = read_raw_profile(text);
    if (!profile) return std::nullopt;
    size_t payload = 0;
    const std::span<const uint8_t> data(profile->data);
    std::vector<uint8_t> cleaned;
    switch (raw_profile_content(keyword, data, payload)) {
        case RawProfileContent::Exif:
            cleaned = exif_for_saved_file(data);
            break;
        case RawProfileContent::Xmp: {
            const std::optional<std::string> xmp =
                xmp_for_saved_file(as_text(data.subspan(payload)));
            if (!xmp) return std::nullopt;
            cleaned.assign(data.begin(), data.begin() + std::ptrdiff_t(payload));
            cleaned.insert(cleaned.end(), xmp->begin(), xmp->end());
            break;
        }
        case RawProfileContent::PhotoshopResources: {
            const std::optional<std::vector<uint8_t>> resources =
                photoshop_resources_for_saved_file(data.subspan(payload));
            if (!resources) return std::nullopt;
            cleaned.assign(data.begin(), data.begin() + std::ptrdiff_t(payload));
            cleaned.insert(cleaned.end(), resources->begin(), resources->end());
            break;
        }
        case RawProfileContent::Other:
            return std::nullopt;
    }
    if (cleaned == profile->data) return std::nullopt;
    profile->data = std::move(cleaned);
    return write_raw_profile(*profile);
}

Chunk text_chunk_for_saved_file(const Chunk& chunk) {
    return rewrite_png_text_chunk(
        chunk,
        [](std::string_view keyword) {
            return keyword == kXmpKeyword || keyword.starts_with(kRawProfileKeywordPrefix);
        },
        [](std::string_view keyword, const std::string& text) -> std::optional<std::string> {
            if (keyword == kXmpKeyword) return xmp_for_saved_file(text);
            return raw_profile_for_saved_file(keyword, text);
        });
}

Chunk exif_chunk_for_saved_file(const Chunk& chunk) {
    const std::optional<std::span<const uint8_t>> data = chunk_data(chunk);
    if (!data) return chunk;
    const std::vector<uint8_t> cleaned = exif_for_saved_file(*data);
    if (std::equal(cleaned.begin(), cleaned.end(), data->begin(), data->end())) return chunk;
    return make_png_chunk("eXIf", cleaned);
}

// ---- Pixel density and colour profile

// pHYs: pixels per unit along x (4 bytes), along y (4 bytes), unit (1 byte).
Chunk density_for_turned_pixels(const Chunk& chunk) {
    const std::optional<std::span<const uint8_t>> data = chunk_data(chunk);
    if (!data || data->size() != 9) return chunk;
    std::vector<uint8_t> swapped(data->begin(), data->end());
    std::swap_ranges(swapped.begin(), swapped.begin() + 4, swapped.begin() + 4);
    return make_png_chunk("pHYs", swapped);
}

// Whether an iCCP chunk's profile describes RGB data. Unknown when the chunk or its compressed
// profile cannot be read.
std::optional<bool> profile_is_rgb(const Chunk& chunk) {
    const std::optional<std::span<const uint8_t>> data = chunk_data(chunk);
    if (!data) return std::nullopt;
    // keyword \0 method compressed-profile; method 0 is zlib.
    const auto keyword_end = std::find(data->begin(), data->end(), uint8_t(0));
    if (data->end() - keyword_end < 2 || keyword_end[1] != 0) return std::nullopt;
    const std::span<const uint8_t> compressed(keyword_end + 2, data->end());
    const std::optional<std::string> profile = inflate_zlib(compressed, kMaxInflatedText);
    // The profile header is 128 bytes; its data colour space is the signature at offset 16.
    if (!profile || profile->size() < 128) return std::nullopt;
    return profile->compare(16, 4, "RGB ") == 0;
}

}  // namespace

std::vector<Chunk> chunks_for_saved_png(const std::vector<Chunk>& stored) {
    // The same reading that turned the picture on open, so a quarter turn is known here too.
    const bool turned_a_quarter = orientation_swaps_sides(png_metadata_orientation(stored));
    std::vector<Chunk> chunks;
    chunks.reserve(stored.size());
    for (const Chunk& chunk : stored) {
        if (is_type(chunk, "eXIf")) {
            chunks.push_back(exif_chunk_for_saved_file(chunk));
        } else if (is_type(chunk, "tEXt") || is_type(chunk, "zTXt") || is_type(chunk, "iTXt")) {
            chunks.push_back(text_chunk_for_saved_file(chunk));
        } else if (is_type(chunk, "pHYs") && turned_a_quarter) {
            chunks.push_back(density_for_turned_pixels(chunk));
        } else if (is_type(chunk, "iCCP") && profile_is_rgb(chunk) == false) {
            // The saved picture is RGBA; a grey or CMYK profile would make readers reject it.
            continue;
        } else {
            chunks.push_back(chunk);
        }
    }
    return chunks;
}

}  // namespace pixveil
