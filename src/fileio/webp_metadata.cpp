// Reading and writing the metadata chunks of WebP files; see webp_metadata.h. The RIFF chunks
// are walked with every size checked against the bytes there are; writing goes through
// libwebpmux, which sets the extended header's flags to match.
#include "fileio/webp_metadata.h"

#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "fileio/tiff_ifd_metadata.h"

namespace pixveil {

namespace {

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int. Four readable bytes at p are the caller's duty.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The chunks that make up the picture or an animation of it.
constexpr const char* kPictureChunks[] = {"VP8 ", "VP8L", "VP8X", "ALPH", "ANIM", "ANMF", "ICCP"};

// Compares exactly four bytes, because a fourcc in the file has no terminating null.
bool is_picture_chunk(const uint8_t* fourcc) {
    return std::any_of(std::begin(kPictureChunks), std::end(kPictureChunks),
                       [fourcc](const char* name) { return std::memcmp(fourcc, name, 4) == 0; });
}

struct MuxDelete {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

}  // namespace

void capture_webp_metadata(std::span<const uint8_t> f, PictureMetadata& out) {
    if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 ||
        std::memcmp(f.data() + 8, "WEBP", 4) != 0) {
        return;
    }
    // The RIFF size counts from byte 8, so a field of 100 ends the walk at 108, or at the end of a
    // shorter file. The sum is 64-bit because a field near 4 GiB would wrap in 32 bits.
    const uint64_t riff_end = std::min<uint64_t>(f.size(), 8 + uint64_t(le32(f.data() + 4)));
    uint64_t pos = 12;
    while (pos + 8 <= riff_end) {
        const uint8_t* fourcc = f.data() + pos;
        const uint64_t length = le32(f.data() + pos + 4);
        // Keeps the subspan below within the file. Leaving here keeps pos short of riff_end, which
        // the check after the loop turns into has_other.
        if (pos + 8 + length > riff_end) break;
        const std::span<const uint8_t> data = f.subspan(pos + 8, length);
        if (std::memcmp(fourcc, "ICCP", 4) == 0) {
            // The first profile that passes is kept; later or rejected ones are dropped without
            // setting has_other.
            if (out.icc_profile.empty() && data.size() <= kMaxColourProfileBytes &&
                is_rgb_icc_profile(data)) {
                out.icc_profile.assign(data.begin(), data.end());
            }
        } else if (std::memcmp(fourcc, "EXIF", 4) == 0) {
            const TiffIfdDescription ifd = describe_tiff_ifd0(data);
            if (!out.resolution) out.resolution = ifd.resolution;
            if (ifd.has_other) out.has_other = true;
        } else if (!is_picture_chunk(fourcc)) {
            out.has_other = true;
        }
        // A length of 5 advances 8 + 5 + 1 = 14 bytes. If the last pad byte is absent, pos ends
        // one past riff_end, which still counts as fully read.
        pos += 8 + length + (length & 1);  // chunks are padded to an even size
    }
    if (pos < riff_end) out.has_other = true;  // something that cannot be read is not carried
}

std::optional<std::vector<uint8_t>> webp_with_metadata(const std::vector<uint8_t>& webp,
                                                       const PictureMetadata& metadata,
                                                       std::string& error) {
    if (metadata.icc_profile.empty() && !metadata.resolution) return webp;
    const WebPData input{webp.data(), webp.size()};
    // The 0 means the mux refers to the bytes of webp instead of copying them. The same holds for
    // the chunks set below, so profile and exif must stay unchanged until assembly is done.
    const std::unique_ptr<WebPMux, MuxDelete> mux(WebPMuxCreate(&input, 0));
    if (!mux) {
        error = "cannot add the colour profile to the WebP file";
        return std::nullopt;
    }
    const std::vector<uint8_t> exif = metadata.resolution
                                          ? exif_block_with_resolution(*metadata.resolution)
                                          : std::vector<uint8_t>{};
    const WebPData profile{metadata.icc_profile.data(), metadata.icc_profile.size()};
    const WebPData density{exif.data(), exif.size()};
    if ((!metadata.icc_profile.empty() &&
         WebPMuxSetChunk(mux.get(), "ICCP", &profile, 0) != WEBP_MUX_OK) ||
        (!exif.empty() && WebPMuxSetChunk(mux.get(), "EXIF", &density, 0) != WEBP_MUX_OK)) {
        error = "cannot add the colour profile to the WebP file";
        return std::nullopt;
    }
    WebPData assembled;
    WebPDataInit(&assembled);
    const WebPMuxError status = WebPMuxAssemble(mux.get(), &assembled);
    if (status != WEBP_MUX_OK) {
        WebPDataClear(&assembled);
        // Running out of memory is thrown, not reported through error, as with a failed vector
        // allocation.
        if (status == WEBP_MUX_MEMORY_ERROR) throw std::bad_alloc();
        error = "cannot add the colour profile to the WebP file";
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    // The assembled buffer belongs to libwebp and has no owning object, so it must be freed by
    // hand if the copy throws.
    try {
        out.assign(assembled.bytes, assembled.bytes + assembled.size);
    } catch (const std::bad_alloc&) {
        WebPDataClear(&assembled);
        throw;
    }
    WebPDataClear(&assembled);
    return out;
}

}  // namespace pixveil
