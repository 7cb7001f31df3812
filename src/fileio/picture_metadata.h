// What a saved file may carry over from the file its picture was opened from. By default that is
// a keep-list of two things only: the colour description (an RGB ICC profile, or PNG's own
// colour chunks) and the pixel density. Everything else an opened file says about itself
// (positions, names, serial numbers, comments, XMP, IPTC, chunks and tags nobody here knows) is
// never written. With the metadata kept on purpose, a PNG opened from a PNG file gets its
// carried chunks as chunks_for_saved_png prepares them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pixveil {

// Whether a save writes only the keep-list or keeps the opened file's metadata on purpose.
enum class MetadataChoice { Essential, Kept };

enum class ResolutionUnit : uint8_t {
    None,  // the numbers give the pixels' aspect only
    Inch,
    Centimetre,
    Metre,  // as PNG states it; written in inches where a format has no metres
};

// Pixels per unit along x and y of the upright picture.
struct Resolution {
    double x = 0;
    double y = 0;
    ResolutionUnit unit = ResolutionUnit::None;
    bool operator==(const Resolution&) const = default;
};

// The largest colour profile carried. Real profiles are kilobytes, rarely a few megabytes.
inline constexpr size_t kMaxColourProfileBytes = size_t(64) << 20;

struct PictureMetadata {
    // The opened file's own ICC profile, when it describes RGB data; empty otherwise.
    std::vector<uint8_t> icc_profile;
    // PNG's sRGB, gAMA, cHRM and cICP chunks, each built again from its checked data, in the
    // opened file's order.
    std::vector<std::vector<uint8_t>> png_colour_chunks;
    // The pixel density, exchanged already when the picture was turned by a quarter turn.
    std::optional<Resolution> resolution;
    // The opened file holds metadata beyond the two above: a save that writes only those
    // removes something.
    bool has_other = false;
    // Whole chunks of a PNG file as capture_png_metadata takes them, for a save that keeps
    // the metadata on purpose (not filled by capture_picture_metadata).
    std::vector<std::vector<uint8_t>> png_chunks;
};

// The metadata of an opened file, the container chosen by `extension` as the decoder chooses
// it. `orientation` is the Exif orientation the picture was turned by on open. A file that
// cannot be read, or a format that holds none of it, gives what could be read.
PictureMetadata capture_picture_metadata(std::span<const uint8_t> file, std::string_view extension,
                                         int orientation);

// Whether `profile` is an ICC profile (by its header) whose data colour space is RGB.
bool is_rgb_icc_profile(std::span<const uint8_t> profile);

// `resolution` as pixels per inch when it has a physical unit; nothing for an aspect only.
// Pixels per metre, whole numbers as PNG stores them, come out to 1/100 inch.
std::optional<Resolution> resolution_in_inches(const Resolution& resolution);

// `value` pixels per `unit` as whole pixels per metre, at least 1 (an aspect's numbers stay as
// they are, rounded).
uint32_t pixels_per_metre(double value, ResolutionUnit unit);

// What an encoder that writes colour or density itself (TIFF, AVIF, BMP) is given.
struct EncoderMetadata {
    std::span<const uint8_t> icc_profile;  // empty: none
    std::optional<Resolution> resolution;
};

}  // namespace pixveil
