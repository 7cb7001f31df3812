// HEIC/HEIF and AVIF over libheif. libheif reads the container and hands the coded picture to
// its HEVC (libde265) or AV1 (dav1d, libaom) decoder; writing uses its AV1 encoder (libaom).
#include "fileio/heif_codec.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "editing/picture_memory.h"
#include "fileio/decode_size_limit.h"
#include "fileio/escaped_text.h"
#include "fileio/heif_item_sizes.h"
#include "fileio/tiff_ifd_metadata.h"

namespace pixveil {

namespace {

// ---- libheif lifetime

// libheif counts its initialisations; each use of the library is wrapped in one, so that its
// plugins are set up before and released after, whoever else uses it.
class LibheifSession {
  public:
    LibheifSession() { heif_init(nullptr); }
    ~LibheifSession() { heif_deinit(); }
    LibheifSession(const LibheifSession&) = delete;
    LibheifSession& operator=(const LibheifSession&) = delete;
};

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct EncoderRelease {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct DecodingOptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
struct EncodingOptionsFree {
    void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* p) const { heif_nclx_color_profile_free(p); }
};

using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;
using Encoder = std::unique_ptr<heif_encoder, EncoderRelease>;

bool failed(const heif_error& err, std::string& error) {
    if (err.code == heif_error_Ok) return false;
    // libheif's messages may quote the file (a box's type, say), and some end with a line end
    // of their own, which is dropped rather than shown written out.
    std::string_view message = err.message != nullptr ? err.message : "";
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.remove_suffix(1);
    }
    error = message.empty() ? "libheif error" : escaped_text(message);
    return true;
}

// ---- Decoding

// Straight alpha from premultiplied samples, rounding to nearest.
void unpremultiply(std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 0 || a == 255) continue;
        for (size_t c = 0; c < 3; ++c) {
            rgba[i + c] = uint8_t(std::min(255u, (rgba[i + c] * 255u + a / 2) / a));
        }
    }
}

// ---- Encoding

// The settings of written AVIF files: the quality of the program's JPEG output, full-resolution
// chroma so that mosaic block edges stay crisp, and one of libaom's fast speeds so that saving
// a large photo does not hold the window for long.
constexpr int kAvifQuality = 75;
constexpr const char* kAvifChroma = "444";
constexpr int kAvifSpeed = 8;

bool has_transparency(const RgbaImage& image) {
    for (size_t i = 3; i < image.pixels.size(); i += 4) {
        if (image.pixels[i] != 255) return true;
    }
    return false;
}

heif_error append_bytes(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<std::vector<uint8_t>*>(userdata);
    const auto* bytes = static_cast<const uint8_t*>(data);
    try {
        out->insert(out->end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        // No exception may cross libheif's C interface: the write fails instead.
        return heif_error{heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                          "not enough memory for the encoded file"};
    }
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// Where libheif's progress calls for the tiles of a grid go. libheif may decode tiles on
// several threads, so the calls are taken one at a time.
struct TileProgress {
    ProgressSpan span;
    int tiles;
    std::mutex mutex;
};

void start_tile_progress(heif_progress_step, int max_progress, void* user_data) {
    auto* progress = static_cast<TileProgress*>(user_data);
    const std::lock_guard<std::mutex> lock(progress->mutex);
    progress->tiles = max_progress;
}

void on_tile_progress(heif_progress_step, int done, void* user_data) {
    auto* progress = static_cast<TileProgress*>(user_data);
    const std::lock_guard<std::mutex> lock(progress->mutex);
    if (progress->tiles > 0 && done > 0)
        progress->span.report(uint64_t(done), uint64_t(progress->tiles));
}

}  // namespace

std::optional<RgbaImage> decode_heif(std::span<const uint8_t> bytes, std::string& error,
                                     ProgressSpan progress) {
    // The sizes the items declare, canvases of grids and overlays included, are checked
    // before libheif reads the file: it allocates a canvas at the size the item's data states.
    const HeifSizeCheck sizes = check_heif_item_sizes(bytes, error);
    if (!sizes.accepted) return std::nullopt;
    const LibheifSession session;
    Context ctx(heif_context_alloc());
    if (!ctx) {
        error = "cannot start the HEIF decoder";
        return std::nullopt;
    }
    // libheif's own limit, per side, then refuses any picture larger than those sizes that
    // the boxes read above did not show.
    heif_context_set_maximum_image_size_limit(ctx.get(), int(sizes.side_limit));
    // The bytes outlive the context, so libheif may read them in place.
    if (failed(heif_context_read_from_memory_without_copy(ctx.get(), bytes.data(), bytes.size(),
                                                          nullptr),
               error)) {
        return std::nullopt;
    }
    heif_image_handle* raw_handle = nullptr;
    if (failed(heif_context_get_primary_image_handle(ctx.get(), &raw_handle), error)) {
        return std::nullopt;
    }
    const Handle handle(raw_handle);

    // The size as shown (after rotation and crop), from the container's header boxes; nothing
    // has been decoded yet.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width < 0 || height < 0) {
        error = "the picture has an invalid size";
        return std::nullopt;
    }
    if (!check_decoded_size(uint64_t(width), uint64_t(height), error)) return std::nullopt;
    // The coded size, before a crop, is what the decoder allocates; it must fit as well.
    const int coded_width = heif_image_handle_get_ispe_width(handle.get());
    const int coded_height = heif_image_handle_get_ispe_height(handle.get());
    if (coded_width > 0 && coded_height > 0 &&
        !check_decoded_size(uint64_t(coded_width), uint64_t(coded_height), error)) {
        return std::nullopt;
    }

    const std::unique_ptr<heif_decoding_options, DecodingOptionsFree> options(
        heif_decoding_options_alloc());
    // Samples of 10 or 12 bits come back scaled to 8.
    if (options) options->convert_hdr_to_8bit = 1;
    TileProgress tiles{progress, 0, {}};
    if (options && progress.active()) {
        options->start_progress = start_tile_progress;
        options->on_progress = on_tile_progress;
        options->progress_user_data = &tiles;
    }
    heif_image* raw_image = nullptr;
    if (failed(heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                                 heif_chroma_interleaved_RGBA, options.get()),
               error)) {
        return std::nullopt;
    }
    const Image image(raw_image);

    const int out_width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int out_height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (plane == nullptr || out_width <= 0 || out_height <= 0 ||
        heif_image_get_bits_per_pixel(image.get(), heif_channel_interleaved) != 32 ||
        stride < out_width * 4) {
        error = "the decoder gave no 8-bit RGBA picture";
        return std::nullopt;
    }
    if (!check_decoded_size(uint64_t(out_width), uint64_t(out_height), error)) {
        return std::nullopt;
    }

    RgbaImage out{uint32_t(out_width), uint32_t(out_height), {}};
    resize_picture_bytes(out.pixels, size_t(out_width) * out_height * 4);
    const size_t row_bytes = size_t(out_width) * 4;
    for (size_t y = 0; y < size_t(out_height); ++y) {
        std::memcpy(&out.pixels[y * row_bytes], plane + y * size_t(stride), row_bytes);
    }
    if (heif_image_is_premultiplied_alpha(image.get())) unpremultiply(out.pixels);
    return out;
}

namespace {

// The density of the picture's Exif blocks; has_other for any block that is not Exif or says
// more than a density.
void read_metadata_blocks(const heif_image_handle* handle, PictureMetadata& out) {
    std::string error;
    const int blocks = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
    if (blocks <= 0) return;
    std::vector<heif_item_id> ids(static_cast<size_t>(blocks));
    const int listed =
        heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), blocks);
    for (int i = 0; i < listed; ++i) {
        const char* type = heif_image_handle_get_metadata_type(handle, ids[i]);
        const std::string_view kind = type != nullptr ? type : "";
        const size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
        // An Exif block starts with four bytes giving where its TIFF structure starts.
        if (kind != "Exif" || size < 4 || size > kMaxColourProfileBytes) {
            out.has_other = true;
            continue;
        }
        std::vector<uint8_t> exif(size);
        if (failed(heif_image_handle_get_metadata(handle, ids[i], exif.data()), error)) {
            out.has_other = true;
            continue;
        }
        const uint64_t skip =
            uint64_t(exif[0]) << 24 | uint64_t(exif[1]) << 16 | uint64_t(exif[2]) << 8 | exif[3];
        if (skip > size - 4) {
            out.has_other = true;
            continue;
        }
        const TiffIfdDescription ifd =
            describe_tiff_ifd0(std::span<const uint8_t>(exif).subspan(4 + size_t(skip)));
        if (!out.resolution) out.resolution = ifd.resolution;
        if (ifd.has_other) out.has_other = true;
    }
}

}  // namespace

void capture_heif_metadata(std::span<const uint8_t> bytes, PictureMetadata& out) {
    const LibheifSession session;
    Context ctx(heif_context_alloc());
    std::string error;
    if (!ctx || failed(heif_context_read_from_memory_without_copy(ctx.get(), bytes.data(),
                                                                  bytes.size(), nullptr),
                       error)) {
        return;
    }
    heif_image_handle* raw_handle = nullptr;
    if (failed(heif_context_get_primary_image_handle(ctx.get(), &raw_handle), error)) return;
    const Handle handle(raw_handle);
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle.get());
    const size_t profile_size = heif_image_handle_get_raw_color_profile_size(handle.get());
    if ((type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) &&
        profile_size > 0 && profile_size <= kMaxColourProfileBytes) {
        std::vector<uint8_t> profile(profile_size);
        if (!failed(heif_image_handle_get_raw_color_profile(handle.get(), profile.data()), error) &&
            is_rgb_icc_profile(profile)) {
            out.icc_profile = std::move(profile);
        }
    }
    if (heif_image_handle_get_number_of_thumbnails(handle.get()) > 0) out.has_other = true;
    read_metadata_blocks(handle.get(), out);
    // The density is stated for the coded picture; the decoder turns it by the container's
    // rotation, which shows in its sides being exchanged.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (out.resolution && width != height &&
        heif_image_handle_get_ispe_width(handle.get()) == height &&
        heif_image_handle_get_ispe_height(handle.get()) == width) {
        std::swap(out.resolution->x, out.resolution->y);
    }
}

bool encode_avif(const RgbaImage& image, const EncoderMetadata& metadata, std::vector<uint8_t>& out,
                 std::string& error) {
    const LibheifSession session;
    if (!heif_have_encoder_for_format(heif_compression_AV1)) {
        error = "this libheif has no AV1 encoder";
        return false;
    }
    Context ctx(heif_context_alloc());
    if (!ctx) {
        error = "cannot start the AVIF encoder";
        return false;
    }
    heif_encoder* raw_encoder = nullptr;
    if (failed(heif_context_get_encoder_for_format(ctx.get(), heif_compression_AV1, &raw_encoder),
               error)) {
        return false;
    }
    const Encoder encoder(raw_encoder);
    if (failed(heif_encoder_set_lossy_quality(encoder.get(), kAvifQuality), error)) return false;
    // Parameters that another AV1 encoder plugin may lack are optional.
    heif_encoder_set_parameter(encoder.get(), "chroma", kAvifChroma);
    heif_encoder_set_parameter_integer(encoder.get(), "speed", kAvifSpeed);

    const bool alpha = has_transparency(image);
    heif_image* raw_image = nullptr;
    if (failed(heif_image_create(int(image.width), int(image.height), heif_colorspace_RGB,
                                 alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                 &raw_image),
               error)) {
        return false;
    }
    const Image heif_image(raw_image);
    if (failed(heif_image_add_plane(heif_image.get(), heif_channel_interleaved, int(image.width),
                                    int(image.height), 8),
               error)) {
        return false;
    }
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(heif_image.get(), heif_channel_interleaved, &stride);
    if (plane == nullptr) {
        error = "cannot allocate the picture to encode";
        return false;
    }
    const size_t channels = alpha ? 4 : 3;
    for (size_t y = 0; y < image.height; ++y) {
        uint8_t* row = plane + y * size_t(stride);
        const uint8_t* src = &image.pixels[image.offset(0, uint32_t(y))];
        if (alpha) {
            std::memcpy(row, src, size_t(image.width) * 4);
            continue;
        }
        for (size_t x = 0; x < image.width; ++x) {
            std::memcpy(row + x * channels, src + x * 4, channels);
        }
    }

    const std::unique_ptr<heif_encoding_options, EncodingOptionsFree> options(
        heif_encoding_options_alloc());
    // The pixels are sRGB: say so, instead of leaving primaries and transfer unspecified. The
    // AV1 encoder takes the profile from the picture, the container's colour box from options.
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(heif_nclx_color_profile_alloc());
    // With a profile of their own, the profile says what the pixels are.
    const bool profiled = !metadata.icc_profile.empty();
    if (profiled && failed(heif_image_set_raw_color_profile(heif_image.get(), "prof",
                                                            metadata.icc_profile.data(),
                                                            metadata.icc_profile.size()),
                           error)) {
        return false;
    }
    if (options && nclx) {
        nclx->color_primaries =
            profiled ? heif_color_primaries_unspecified : heif_color_primaries_ITU_R_BT_709_5;
        nclx->transfer_characteristics = profiled ? heif_transfer_characteristic_unspecified
                                                  : heif_transfer_characteristic_IEC_61966_2_1;
        nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        nclx->full_range_flag = 1;
        options->output_nclx_profile = nclx.get();
        heif_image_set_nclx_color_profile(heif_image.get(), nclx.get());
    }
    if (failed(heif_context_encode_image(ctx.get(), heif_image.get(), encoder.get(), options.get(),
                                         nullptr),
               error)) {
        return false;
    }
    std::vector<uint8_t> bytes;
    heif_writer writer{1, append_bytes};
    if (failed(heif_context_write(ctx.get(), &writer, &bytes), error)) return false;
    out = std::move(bytes);
    return true;
}

}  // namespace pixveil
