// Reading JPEG-compressed YCbCr TIFF pages piece by piece; see tiff_jpeg_pieces.h. Each strip
// or tile holds a JPEG stream of its own, usually abbreviated: its quantisation and Huffman
// tables are in the page's JPEGTables field, itself a stream of tables alone. The tables
// stream without its end marker, followed by the piece without its start marker, is a whole
// JPEG file.
#include "fileio/tiff_jpeg_pieces.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "fileio/jpeg_codec.h"

namespace pixveil {

namespace {

// The length test comes first, so an empty or one-byte span answers false instead of being read
// past its end.
bool starts_with_marker(std::span<const uint8_t> bytes, uint8_t marker) {
    return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == marker;
}

constexpr uint8_t kStartOfImage = 0xD8, kEndOfImage = 0xD9;

// The page's tables stream, or nothing when it has none usable.
std::span<const uint8_t> jpeg_tables(TIFF* tif) {
    uint32_t size = 0;
    void* data = nullptr;
    // Four bytes are the least that can hold a start and an end marker side by side; this also
    // keeps `last(2)` below within the span.
    if (!TIFFGetField(tif, TIFFTAG_JPEGTABLES, &size, &data) || data == nullptr || size < 4)
        return {};
    const std::span<const uint8_t> tables(static_cast<const uint8_t*>(data), size);
    if (!starts_with_marker(tables, kStartOfImage) ||
        !starts_with_marker(tables.last(2), kEndOfImage))
        return {};
    // The span points into memory that libtiff owns, so it must not be used after the TIFF is
    // closed or moved to another directory.
    return tables;
}

}  // namespace

bool is_jpeg_ycbcr_page(TIFF* tif) {
    uint16_t compression = 0, photometric = 0, bits = 0, samples = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // Photometric is asked for without a default: a page that lacks the tag is turned down, while
    // the other fields may fall back on libtiff's defaults.
    return TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) &&
           compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR && bits == 8 &&
           samples == 3 && planar == PLANARCONFIG_CONTIG;
}

bool read_tiff_jpeg_pieces(TIFF* tif, std::span<const uint8_t> file, RgbaImage& image,
                           ProgressSpan progress, std::string& error) {
    const bool tiled = TIFFIsTiled(tif) != 0;
    uint32_t piece_width = image.width, piece_height = image.height;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &piece_width);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &piece_height);
    } else {
        // Without the tag libtiff gives the largest 32-bit value, meaning one strip for the whole
        // picture; the clamp turns that into the picture's height, and a stated 0 into 1.
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &piece_height);
        piece_height = std::clamp<uint32_t>(piece_height, 1, image.height);
    }
    if (piece_width == 0 || piece_height == 0) {
        error = "the tile layout is invalid";
        return false;
    }
    // Rounds up without a sum that could overflow: 1000 pixels in tiles of 256 give 999 / 256 + 1
    // = 4. The picture must not be empty, or the subtraction would wrap.
    const uint32_t across = (image.width - 1) / piece_width + 1;
    const uint32_t down = (image.height - 1) / piece_height + 1;
    const std::span<const uint8_t> tables = jpeg_tables(tif);
    const char* const piece_name = tiled ? "tile" : "strip";
    std::vector<uint8_t> raw, stream;
    for (uint32_t index = 0; index < across * down; ++index) {
        // Pieces are numbered row by row from the top left. Strips have `across` 1, so `left`
        // stays 0 and the index alone sets the row.
        const uint32_t left = (index % across) * piece_width;
        const uint32_t top = (index / across) * piece_height;
        // Pieces at the right and bottom edges are cut to the picture: with 1000 pixels and tiles
        // of 256, the fourth starts at 768 and keeps 232 columns.
        const uint32_t columns = std::min(piece_width, image.width - left);
        const uint32_t rows = std::min(piece_height, image.height - top);
        // No piece can be longer than the file that holds it.
        const uint64_t stated = TIFFGetStrileByteCount(tif, index);
        // Checked before the buffer is sized, so a false byte count cannot ask for more memory
        // than the file's own length.
        if (stated == 0 || stated > file.size()) {
            error = std::string("a ") + piece_name + " of picture data is missing or incomplete";
            return false;
        }
        raw.resize(size_t(stated));
        const tmsize_t got = tiled ? TIFFReadRawTile(tif, index, raw.data(), tmsize_t(stated))
                                   : TIFFReadRawStrip(tif, index, raw.data(), tmsize_t(stated));
        if (got != tmsize_t(stated)) {
            error = std::string("a ") + piece_name + " of picture data is missing or incomplete";
            return false;
        }
        std::span<const uint8_t> piece(raw);
        // Without usable tables, or without a start marker of its own, the piece goes to the
        // decoder unchanged.
        if (!tables.empty() && starts_with_marker(piece, kStartOfImage)) {
            // Tables of 574 bytes and a piece of 5000 join as 572 + 4998 = 5570 bytes.
            stream.assign(tables.begin(), tables.end() - 2);
            stream.insert(stream.end(), raw.begin() + 2, raw.end());
            piece = stream;
        }
        std::string reason;
        const std::optional<RgbaImage> decoded = decode_jpeg(piece, reason);
        if (!decoded) {
            error = std::string("a JPEG-compressed ") + piece_name + ": " + reason;
            return false;
        }
        // A larger result is accepted, since edge tiles are stored at full tile size; a smaller
        // one would make the copy below read outside the decoded rows.
        if (decoded->width < columns || decoded->height < rows) {
            error = std::string("a JPEG-compressed ") + piece_name + " of " +
                    std::to_string(decoded->width) + " x " + std::to_string(decoded->height) +
                    " pixels is smaller than its place in the picture";
            return false;
        }
        // The source stride is the decoded width, not `columns`, so padding to the right of the
        // kept part is skipped.
        copy_rect(decoded->pixels.data(), size_t(decoded->width) * 4,
                  image.pixels.data() + image.offset(left, top), size_t(image.width) * 4,
                  size_t(columns) * 4, rows);
        progress.report(index + 1, uint64_t(across) * down);
    }
    return true;
}

}  // namespace pixveil
