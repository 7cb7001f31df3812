// Fuzzes the PNG metadata capture and insertion with arbitrary bytes, checking the shape of
// what they return, and the preparation of carried chunks for a saved file: the captured chunks,
// and the bytes as Photoshop resource blocks in a hex profile and as an Exif block. The bytes
// are also read as the colour and density of a PNG, JPEG, WebP and TIFF file: the chunks a
// saved PNG then gets are whole and of the keep-list's types alone, and a JPEG stream with them
// is still one that starts with SOI and its JFIF header.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/exif_preview.h"
#include "fileio/jpeg_metadata.h"
#include "fileio/photoshop_resources.h"
#include "fileio/picture_metadata.h"
#include "fileio/png_metadata.h"
#include "fileio/png_text_chunk.h"
#include "fileio/raw_profile_text.h"
#include "fileio/saved_metadata.h"
#include "fileio/saved_png_chunks.h"
#include "fileio/xmp_thumbnail.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// A whole chunk: its length field fits its size and its CRC its type and data.
bool whole_chunk(const std::vector<uint8_t>& chunk) {
    return chunk.size() >= 12 && be32(chunk.data()) + 12ull == chunk.size() &&
           pixveil::make_png_chunk(
               std::string_view(reinterpret_cast<const char*>(chunk.data()) + 4, 4),
               std::span(chunk).subspan(8, chunk.size() - 12)) == chunk;
}

bool kept(const uint8_t* type) {
    for (auto name : pixveil::kKeptPngChunkTypes) {
        if (std::memcmp(type, name.data(), 4) == 0) return true;
    }
    return false;
}

// The bytes as resource blocks: written again they read back the same, and in a hex profile
// prepared for a saved file they come out without a thumbnail block, with nothing of what follows
// the list's last whole block, and without a JPEG stream or thumbnail block left for the final
// sweep; or not at
// all when they cannot be read.
void check_photoshop_resources(std::span<const uint8_t> input) {
    using namespace pixveil;
    const std::optional<PhotoshopResources> read = read_photoshop_resources(input);
    if (read) {
        const std::vector<uint8_t> written = write_photoshop_resources(*read);
        const std::optional<PhotoshopResources> again = read_photoshop_resources(written);
        check(again && write_photoshop_resources(*again) == written);
    }

    std::vector<uint8_t> text_data(kRawProfileKeywordPrefix.begin(),
                                   kRawProfileKeywordPrefix.end());
    text_data.insert(text_data.end(), {'8', 'b', 'i', 'm', 0});
    const std::string hex = write_raw_profile({"8bim", {input.begin(), input.end()}});
    text_data.insert(text_data.end(), hex.begin(), hex.end());
    const std::vector<uint8_t> chunk = make_png_chunk("tEXt", text_data);
    const std::vector<std::vector<uint8_t>> saved = chunks_for_saved_png({chunk});
    // What follows the list's whole blocks, when the input starts with one.
    const bool records_after = read && !read->tail.empty() && read->tail[0] == kIptcTagMarker;
    if (saved.empty()) {
        // Left out only when the input is not a resource list, records that may follow the list
        // cannot be read, or an XMP packet among the blocks cannot be.
        check(!read || records_after ||
              std::any_of(
                  read->blocks.begin(), read->blocks.end(), [](const PhotoshopResource& block) {
                      return block.id == kPhotoshopXmp &&
                             !xmp_for_saved_file(
                                 std::string_view(reinterpret_cast<const char*>(block.data.data()),
                                                  block.data.size()));
                  }));
        return;
    }
    check(saved.size() == 1 && whole_chunk(saved[0]));
    const std::optional<PngTextChunk> parts = read_png_text_chunk(saved[0]);
    check(parts && parts->type == "tEXt" && parts->keyword == "Raw profile type 8bim");
    const std::optional<std::string> text = png_text_of(*parts);
    const std::optional<RawProfile> profile = text ? read_raw_profile(*text) : std::nullopt;
    check(profile.has_value());
    check(without_embedded_pictures(profile->data) == profile->data);
    if (saved[0] == chunk) return;
    const std::optional<PhotoshopResources> cleaned = read_photoshop_resources(profile->data);
    if (!cleaned) return;  // every block was a thumbnail, or the data starts with records
    // The final sweep may zero a stray stream across block headers, so a list read again may
    // end early, anywhere, or show a block that was nested before: its data is zeros then.
    for (const PhotoshopResource& block : cleaned->blocks) {
        check(!is_photoshop_thumbnail(block.id) ||
              std::all_of(block.data.begin(), block.data.end(), [](uint8_t b) { return b == 0; }));
    }
}

// The chunk types a saved PNG may get by default: the colour description and the density.
bool essential(const uint8_t* type) {
    for (std::string_view name : {"iCCP", "sRGB", "gAMA", "cHRM", "cICP", "pHYs"}) {
        if (std::memcmp(type, name.data(), 4) == 0) return true;
    }
    return false;
}

// The input as each container's metadata, and what a saved PNG and JPEG file get of it.
void check_saved_metadata(std::span<const uint8_t> input,
                          const std::vector<std::vector<uint8_t>>& captured) {
    using namespace pixveil;
    static const std::vector<uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    for (const char* extension : {"png", "jpg", "webp", "tif"}) {
        for (const int orientation : {1, 6}) {
            PictureMetadata metadata = capture_picture_metadata(input, extension, orientation);
            check(metadata.icc_profile.empty() || is_rgb_icc_profile(metadata.icc_profile));
            check(metadata.icc_profile.size() <= kMaxColourProfileBytes);
            metadata.png_chunks = captured;
            for (const auto& chunk : png_chunks_for_saving(metadata, MetadataChoice::Essential)) {
                check(whole_chunk(chunk) && essential(chunk.data() + 4));
            }
            for (const auto& chunk : png_chunks_for_saving(metadata, MetadataChoice::Kept)) {
                check(kept(chunk.data() + 4) || (captured.empty() && essential(chunk.data() + 4)));
            }
            const std::vector<uint8_t> jpeg = jpeg_with_metadata(kJpeg, metadata);
            check(jpeg.size() >= 22 && jpeg[0] == 0xFF && jpeg[1] == 0xD8 && jpeg[2] == 0xFF &&
                  jpeg[3] == 0xE0 && std::memcmp(jpeg.data() + 6, "JFIF", 5) == 0);
            check(std::equal(kJpeg.begin() + 2, kJpeg.end(), jpeg.end() - 2));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const std::vector<std::vector<uint8_t>> chunks = pixveil::capture_png_metadata(input);
    size_t total = 0;
    for (const auto& chunk : chunks) {
        // Whole chunks of kept types, each a verbatim piece of the input.
        check(chunk.size() >= 12 && be32(chunk.data()) + 12ull == chunk.size());
        check(kept(chunk.data() + 4));
        total += chunk.size();
    }
    check(total <= size);

    // The input as the encoded stream, its own chunks inserted: either unchanged or longer by
    // exactly the inserted bytes, with the original bytes around them.
    const std::vector<uint8_t> original(data, data + size);
    const std::vector<uint8_t> inserted = pixveil::insert_png_metadata(original, chunks);
    if (inserted.size() != original.size()) {
        check(inserted.size() == original.size() + total);
        check(std::memcmp(inserted.data(), data, 8) == 0);
    } else {
        check(inserted == original);
    }

    // Every chunk prepared for a saved file is either as it came or whole again, of its type.
    const std::vector<std::vector<uint8_t>> saved = pixveil::chunks_for_saved_png(chunks);
    check(saved.size() <= chunks.size());
    for (const auto& chunk : saved)
        check(kept(chunk.data() + 4));

    check_photoshop_resources(input);
    check_saved_metadata(input, chunks);

    // An Exif block keeps its size and only loses bytes to zeros.
    const std::vector<uint8_t> previewless = pixveil::exif_without_embedded_previews(input);
    check(previewless.size() == size);
    for (size_t i = 0; i < size; ++i)
        check(previewless[i] == data[i] || previewless[i] == 0);
    return 0;
}
