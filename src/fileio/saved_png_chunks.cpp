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

// The whole resource blocks at the start of `data` without their thumbnails, Exif and XMP in
// them cleaned as in their own chunks; the same bytes when nothing in them changes. `used` is set
// to how many bytes of `data` the whole blocks take: what follows them is not part of the
// result, as it may be a thumbnail block cut short. Nothing when not even the first block can
// be read, or an XMP packet among them cannot be.
std::optional<std::vector<uint8_t>> photoshop_blocks_for_saved_file(std::span<const uint8_t> data,
                                                                    size_t& used) {
    std::optional<PhotoshopResources> resources = read_photoshop_resources(data);
    if (!resources) return std::nullopt;
    used = data.size() - resources->tail.size();
    resources->tail.clear();
    bool changed = std::erase_if(resources->blocks, [](const PhotoshopResource& block) {
                       return is_photoshop_thumbnail(block.id);
                   }) > 0;
    for (PhotoshopResource& block : resources->blocks) {
        std::vector<uint8_t> cleaned;
        if (block.id == kPhotoshopExif1 || block.id == kPhotoshopExif3) {
            cleaned = exif_for_saved_file(block.data);
        } else if (block.id == kPhotoshopXmp) {
            const std::optional<std::string> xmp = xmp_for_saved_file(as_text(block.data));
            if (!xmp) return std::nullopt;
            cleaned.assign(xmp->begin(), xmp->end());
        } else {
            continue;
        }
        if (cleaned == block.data) continue;
        block.data = std::move(cleaned);
        changed = true;
    }
    if (!changed) return std::vector<uint8_t>(data.begin(), data.begin() + std::ptrdiff_t(used));
    return write_photoshop_resources(*resources);
}

// The size of the IPTC-IIM record at the start of `data`, or 0 when no whole record starts
// there. A record is the tag marker, a record number, a dataset number and a 16-bit big-endian
// data size, then the data; a size with its top bit set instead gives how many bytes (here at
// most four) of a longer size follow.
size_t iptc_record_size(std::span<const uint8_t> data) {
    if (data.size() < 5 || data[0] != kIptcTagMarker) return 0;
    size_t at = 5;
    uint64_t size = uint64_t(data[3]) << 8 | data[4];
    if (size & 0x8000) {
        const size_t length_bytes = size_t(size & 0x7FFF);
        if (length_bytes == 0 || length_bytes > 4 || data.size() - at < length_bytes) return 0;
        size = 0;
        for (size_t i = 0; i < length_bytes; ++i)
            size = size << 8 | data[at + i];
        at += length_bytes;
    }
    if (size > data.size() - at) return 0;
    return at + size_t(size);
}

bool all_zero(std::span<const uint8_t> data) {
    return std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; });
}

// The data of an "8bim", "iptc" or "APP13" profile from its first resource block or IPTC record
// on, as it goes out: IPTC records kept as they are, each run of resource blocks as
// photoshop_blocks_for_saved_file gives it, what follows a run's last whole block dropped unless
// it is more records or zero padding; then every JPEG stream and thumbnail block still found in
// it by their own syntax (nested in another block's data, say) zeroed, as an Exif block is. The
// same bytes when nothing changes. Nothing when any part is neither records nor resource blocks (a
// reader that searches for a block signature might find a thumbnail there) or cannot be read.
std::optional<std::vector<uint8_t>> photoshop_profile_for_saved_file(
    std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    size_t pos = 0;
    while (pos < data.size()) {
        const std::span<const uint8_t> rest = data.subspan(pos);
        if (const size_t record = iptc_record_size(rest)) {
            out.insert(out.end(), rest.begin(), rest.begin() + std::ptrdiff_t(record));
            pos += record;
        } else if (starts_with_photoshop_signature(rest)) {
            size_t used = 0;
            const std::optional<std::vector<uint8_t>> blocks =
                photoshop_blocks_for_saved_file(rest, used);
            if (!blocks) return std::nullopt;
            out.insert(out.end(), blocks->begin(), blocks->end());
            pos += used;
            const std::span<const uint8_t> after = data.subspan(pos);
            if (!after.empty() && after[0] != kIptcTagMarker && !all_zero(after)) break;
        } else if (all_zero(rest)) {
            out.insert(out.end(), rest.begin(), rest.end());
            break;
        } else {
            return std::nullopt;
        }
    }
    return without_embedded_pictures(out);
}

// The text of a raw profile chunk as it goes out, the same text when nothing in it changes or
// it holds nothing this program cleans. Nothing when it cannot be read: the hex layout is
// broken, the XMP or Photoshop resources it holds cannot be read, or under a keyword that holds
// Photoshop resources it holds something that is neither those nor IPTC records.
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
        case RawProfileContent::PhotoshopResources:
        case RawProfileContent::Iptc: {
            const std::optional<std::vector<uint8_t>> resources =
                photoshop_profile_for_saved_file(data.subspan(payload));
            if (!resources) return std::nullopt;
            cleaned.assign(data.begin(), data.begin() + std::ptrdiff_t(payload));
            cleaned.insert(cleaned.end(), resources->begin(), resources->end());
            break;
        }
        case RawProfileContent::Unrecognised:
            return std::nullopt;
        case RawProfileContent::Other:
            // Empty, or a profile of a kind that holds no picture.
            return text;
    }
    if (cleaned == profile->data) return text;
    profile->data = std::move(cleaned);
    return write_raw_profile(*profile);
}

// The keyword of a text chunk, read on its own so that it is known even when the rest of the
// chunk cannot be read: the data bytes up to the first zero. Nothing when there is no zero.
std::optional<std::string_view> text_chunk_keyword(const Chunk& chunk) {
    if (chunk.size() < 12) return std::nullopt;
    const auto begin = chunk.begin() + 8, end = chunk.end() - 4;
    const auto zero = std::find(begin, end, uint8_t(0));
    if (zero == end) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(&*begin), size_t(zero - begin));
}

bool keyword_carries_pictures(std::string_view keyword) {
    return keyword == kXmpKeyword || raw_profile_may_hold_pictures(keyword);
}

// A text chunk as it goes out; nothing to leave it out. Under a keyword whose text can hold a
// picture of the unedited photo, the chunk is cleaned, or left out when any part of it cannot
// be read: a more lenient reader might still find a thumbnail in it. Bytes after a complete
// zlib stream are read past as other readers do, and a chunk that had them is written again
// without them. Under any other keyword the chunk goes out as it came.
std::optional<Chunk> text_chunk_for_saved_file(const Chunk& chunk) {
    const std::optional<std::string_view> keyword = text_chunk_keyword(chunk);
    if (!keyword || !keyword_carries_pictures(*keyword)) return chunk;
    const std::optional<PngTextChunk> parts = read_png_text_chunk(chunk);
    if (!parts) return std::nullopt;
    const std::optional<PngTextBody> body = read_png_text(*parts);
    if (!body) return std::nullopt;
    const std::optional<std::string> cleaned =
        parts->keyword == kXmpKeyword ? xmp_for_saved_file(body->text)
                                      : raw_profile_for_saved_file(parts->keyword, body->text);
    if (!cleaned) return std::nullopt;
    if (*cleaned == body->text && !body->trailing_bytes) return chunk;
    return rebuild_png_text_chunk(*parts, *cleaned);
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
            if (std::optional<Chunk> text = text_chunk_for_saved_file(chunk)) {
                chunks.push_back(std::move(*text));
            }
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
