// The metadata chunks of saved PNG files and what a save leaves out; see saved_metadata.h.
#include "fileio/saved_metadata.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "fileio/png_metadata.h"
#include "fileio/saved_png_chunks.h"

namespace pixveil {

namespace {

// Most significant byte first, the order PNG uses for its integers: 2835 (0x0B13) is appended as
// 00 00 0B 13.
void append_be32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

}  // namespace

std::vector<uint8_t> make_iccp_chunk(std::span<const uint8_t> profile) {
    static constexpr std::string_view kName = "ICC profile";
    // The worst-case compressed size, so compress2 cannot run out of room. `size` goes in as that
    // capacity and comes back as the length really written, which the resize below trims to.
    uLongf size = compressBound(uLong(profile.size()));
    std::vector<uint8_t> data(kName.size() + 2 + size);
    std::copy(kName.begin(), kName.end(), data.begin());
    data[kName.size()] = 0;      // end of the name
    data[kName.size() + 1] = 0;  // zlib
    const int status = compress2(data.data() + kName.size() + 2, &size, profile.data(),
                                 uLong(profile.size()), Z_BEST_COMPRESSION);
    // Thrown rather than returned, so that save_picture can report memory running out as such;
    // another zlib failure gives an empty vector, which png_chunks_for_saving takes as no chunk.
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status != Z_OK) return {};
    data.resize(kName.size() + 2 + size);
    return make_png_chunk("iCCP", data);
}

std::vector<uint8_t> make_phys_chunk(const Resolution& r) {
    std::vector<uint8_t> data;
    append_be32(data, pixels_per_metre(r.x, r.unit));
    append_be32(data, pixels_per_metre(r.y, r.unit));
    data.push_back(r.unit == ResolutionUnit::None ? 0 : 1);  // 1: metres
    return make_png_chunk("pHYs", data);
}

std::vector<std::vector<uint8_t>> png_chunks_for_saving(const PictureMetadata& metadata,
                                                        MetadataChoice choice) {
    // The carried chunks are the whole result here: the profile, colour chunks and density below
    // are not added to them. Kept without carried chunks falls through to the default set.
    if (choice == MetadataChoice::Kept && !metadata.png_chunks.empty()) {
        return chunks_for_saved_png(metadata.png_chunks);
    }
    std::vector<std::vector<uint8_t>> chunks;
    if (!metadata.icc_profile.empty()) {
        std::vector<uint8_t> iccp = make_iccp_chunk(metadata.icc_profile);
        if (!iccp.empty()) chunks.push_back(std::move(iccp));
    }
    chunks.insert(chunks.end(), metadata.png_colour_chunks.begin(),
                  metadata.png_colour_chunks.end());
    if (metadata.resolution) chunks.push_back(make_phys_chunk(*metadata.resolution));
    return chunks;
}

bool save_removes_metadata(const PictureMetadata& metadata, MetadataChoice choice,
                           std::string_view extension) {
    // With nothing beyond colour and density there is nothing to lose, whatever the choice.
    // Otherwise Kept with "jpg" gives true, and so does "PNG", as the comparison is
    // case-sensitive.
    if (!metadata.has_other) return false;
    // Kept on purpose, only a PNG file saved from a PNG file carries more than the keep-list.
    return !(choice == MetadataChoice::Kept && extension == "png" && !metadata.png_chunks.empty());
}

}  // namespace pixveil
