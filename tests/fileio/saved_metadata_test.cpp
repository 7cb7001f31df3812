// What a saved file carries of the opened file's metadata, through the program's open and save
// (read_picture_file, encode_for_saving), with each output read back by the codec libraries
// themselves (libspng, libjpeg-turbo, libwebp's demuxer, libtiff) rather than by the program's
// own metadata readers.
#include <gtest/gtest.h>
#include <jxl/encode.h>
#include <spng.h>
#include <tiffio.h>
#include <webp/demux.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "editing_fixtures.h"
#include "fileio/bmp_codec.h"
#include "fileio/heif_codec.h"
#include "fileio/image_codec.h"
#include "fileio/jpeg_metadata.h"
#include "fileio/open_image.h"
#include "fileio/picture_metadata.h"
#include "fileio/png_metadata.h"
#include "fileio/save_encoding.h"
#include "fileio/saved_metadata.h"
#include "support/file_bytes.h"
#include "support/scratch_directory.h"

namespace pixveil {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Reads the file anew on each call, so a test may overwrite bytes in its own copy. The tests rely
// on two traits of it: it describes RGB, and it is too large for a single JPEG segment.
Bytes fixture_profile() {
    return test::read_bytes(fs::path(PIXVEIL_FIXTURES_DIR) / "metadata" / "wide_rgb.icc");
}

Bytes as_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A plain byte search, so it can't see into compressed data. Keep the needles ASCII: bytes of
// uint8_t are compared with char, and where char is signed a byte from 0x80 up would never match.
bool contains(const Bytes& haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// Built on the first call and shared afterwards, so the inputs all start from the same pixels.
const RgbaImage& picture() {
    static const RgbaImage image = test::random_picture(40, 24, 3);
    return image;
}

// A failed encoding is recorded as a test failure but doesn't stop the caller, which goes on with
// whatever bytes there are.
Bytes encoded(std::string_view extension) {
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(encode_image(picture(), extension, bytes, error)) << error;
    return bytes;
}

// The whole segment of a JPEG marker.
Bytes jpeg_segment(uint8_t marker, const Bytes& data) {
    // The length field counts its own two bytes but not the marker: the 19 characters of "home:
    // 1-2-3 Shibuya" give 21, stored high byte first as 0x00 0x15. It has 16 bits, so data may
    // hold at most 65533 bytes.
    Bytes segment = {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)};
    segment.insert(segment.end(), data.begin(), data.end());
    return segment;
}

// A little-endian Exif block whose IFD0 states 300 dpi and the artist "Taro Artist".
Bytes exif_with_artist() {
    // Byte order mark, the number 42, the offset 8 of IFD0, and then the count of its entries,
    // which must agree with the rows of the table below.
    Bytes exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 4, 0};
    auto put16 = [&](uint32_t v) { exif.insert(exif.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const std::string_view artist = "Taro Artist";
    // Values too large for an entry's four bytes stand after the directory: 8 bytes of header, 2
    // of count, 4 entries of 12 and 4 for the next directory's offset make 62. The x resolution is
    // thus at 62, the y resolution at 70 and the artist at 78. Adding an entry changes both this
    // sum and the count in the header. Entries stay in ascending order of tag.
    constexpr uint32_t kValues = 8 + 2 + 4 * 12 + 4;
    // tag, type, count, value or offset
    const uint32_t entries[4][4] = {{282, 5, 1, kValues},
                                    {283, 5, 1, kValues + 8},
                                    {296, 3, 1, 2},
                                    {315, 2, uint32_t(artist.size() + 1), kValues + 16}};
    for (const auto& e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(e[2]);
        put32(e[3]);
    }
    // A zero offset to the next directory ends the chain.
    put32(0);
    // Two rationals of 300/1, for x and y. Each takes 8 bytes, which is why the artist's offset is
    // kValues + 16.
    for (int i = 0; i < 2; ++i) {
        put32(300);
        put32(1);
    }
    exif.insert(exif.end(), artist.begin(), artist.end());
    // The terminating NUL is part of an ASCII value, and the entry's count of size() + 1 includes
    // it.
    exif.push_back(0);
    return exif;
}

// An iCCP chunk under `name` whose zlib stream is followed by `trailing`.
Bytes iccp_chunk(const Bytes& profile, std::string_view name, std::string_view trailing) {
    // Borrows the compressed profile from the program's own chunk and changes only what surrounds
    // it.
    const Bytes plain = make_iccp_chunk(profile);
    const size_t standard_name = std::strlen("ICC profile");
    Bytes data = as_bytes(name);
    // The chunk starts with 4 bytes of length and 4 of type, then the name, so the copy begins at
    // 8 + 11 = 19, the NUL after "ICC profile". It takes that NUL, the compression method and the
    // zlib stream, and leaves out the 4 bytes of CRC, as the new chunk needs its own. Should
    // make_iccp_chunk use another name, this offset has to follow it.
    data.insert(data.end(), plain.begin() + 8 + long(standard_name), plain.end() - 4);
    data.insert(data.end(), trailing.begin(), trailing.end());
    return make_png_chunk("iCCP", data);
}

// ---- The inputs: a photo in each format with its profile, 300 dpi, and personal and unknown
// metadata around them. Each names the same things, so that the outputs are checked alike.

constexpr std::string_view kPersonal[] = {"Taro Artist", "home: 1-2-3 Shibuya", "PRIVATE-PAYLOAD"};

Bytes png_photo(const Bytes& profile) {
    // 300 dpi is 300 / 0.0254 = 11811.02 pixels per metre, stored big-endian as 0x2E23 for each
    // axis. The last byte, 1, names the metre as the unit.
    const uint8_t phys[9] = {0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1};  // 11811 per metre
    const uint8_t time[7] = {0x07, 0xEB, 1, 4, 12, 0, 0};
    const Bytes exif = exif_with_artist();
    // Personal words stand both in chunks that a save drops whole (eXIf, tEXt) and inside iCCP, a
    // chunk type that it may write, so copying the opened file's iCCP chunk as it is would fail
    // the test. The letter case of "prVt" marks it as ancillary, private and copyable by editors
    // that don't know it; a save must leave it out all the same.
    return insert_png_metadata(
        encoded("png"),
        {// A profile named after its owner, with a comment after its compressed stream.
         iccp_chunk(profile, "Taro Artist's screen", "home: 1-2-3 Shibuya"),
         make_png_chunk("pHYs", phys), make_png_chunk("eXIf", exif),
         make_png_chunk("tEXt", as_bytes(std::string("Comment") + '\0' + "home: 1-2-3 Shibuya")),
         make_png_chunk("tIME", time), make_png_chunk("prVt", as_bytes("PRIVATE-PAYLOAD"))});
}

Bytes jpeg_photo(const Bytes& profile) {
    PictureMetadata described;
    described.icc_profile = profile;
    described.resolution = Resolution{300, 300, ResolutionUnit::Inch};
    // The profile and the density go in through the program's writer; the segments that a save
    // should drop are put together by hand below.
    Bytes jpeg = jpeg_with_metadata(encoded("jpg"), described);
    // An APP1 segment holds Exif when it starts with "Exif" and two NULs. They are appended as
    // characters because a NUL inside a literal would end the string there.
    Bytes exif = as_bytes(std::string("Exif") + '\0' + '\0');
    const Bytes block = exif_with_artist();
    exif.insert(exif.end(), block.begin(), block.end());
    Bytes more = jpeg_segment(0xE1, exif);
    for (const Bytes& s : {jpeg_segment(0xFE, as_bytes("home: 1-2-3 Shibuya")),
                           jpeg_segment(0xE9, as_bytes("PRIVATE-PAYLOAD"))})
        more.insert(more.end(), s.begin(), s.end());
    // Offset 2 is just after the SOI marker, so these segments stand ahead of the JFIF header and
    // the profile, and a reader has to pass over them to find either.
    jpeg.insert(jpeg.begin() + 2, more.begin(), more.end());
    return jpeg;
}

Bytes webp_photo(const Bytes& profile) {
    const Bytes plain = encoded("webp");
    const WebPData input{plain.data(), plain.size()};
    // The 1 asks for a copy of the input, as does the one passed to WebPMuxSetChunk, so the mux
    // doesn't depend on these buffers.
    WebPMux* mux = WebPMuxCreate(&input, 1);
    const Bytes exif = exif_with_artist();
    // The two literals are joined by the compiler, so the address is one unbroken run of bytes
    // that contains() can find.
    const Bytes xmp = as_bytes(
        "<x:xmpmeta><rdf:RDF><rdf:Description photoshop:City=\"home: 1-2-3 "
        "Shibuya\"/></rdf:RDF></x:xmpmeta>");
    const Bytes unknown = as_bytes("PRIVATE-PAYLOAD");
    // The data members are references, so the named buffers above must outlive this table. A chunk
    // name has exactly four characters, hence the space in "XMP ".
    const struct {
        const char* fourcc;
        const Bytes& data;
    } chunks[] = {{"ICCP", profile}, {"EXIF", exif}, {"XMP ", xmp}, {"prVt", unknown}};
    for (const auto& c : chunks) {
        const WebPData data{c.data.data(), c.data.size()};
        EXPECT_EQ(WebPMuxSetChunk(mux, c.fourcc, &data, 1), WEBP_MUX_OK) << c.fourcc;
    }
    WebPData out;
    WebPDataInit(&out);
    EXPECT_EQ(WebPMuxAssemble(mux, &out), WEBP_MUX_OK);
    // The assembled bytes belong to libwebp and are released by WebPDataClear, so they are copied
    // out first.
    Bytes file(out.bytes, out.bytes + out.size);
    WebPDataClear(&out);
    WebPMuxDelete(mux);
    return file;
}

// ---- Reading outputs back with the libraries

std::optional<Bytes> png_profile(const Bytes& file) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    spng_iccp iccp{};
    std::optional<Bytes> profile;
    // libspng returns 0 on success, so both a missing chunk and a damaged one give nullopt. The
    // profile's memory belongs to the context and has to be copied before the context is freed.
    if (spng_get_iccp(ctx, &iccp) == 0)
        profile = Bytes(iccp.profile, iccp.profile + iccp.profile_len);
    spng_ctx_free(ctx);
    return profile;
}

std::optional<spng_phys> png_density(const Bytes& file) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    spng_phys phys{};
    // spng_phys is a plain value, so it remains valid after the context is freed.
    const bool found = spng_get_phys(ctx, &phys) == 0;
    spng_ctx_free(ctx);
    return found ? std::optional(phys) : std::nullopt;
}

// What libjpeg reports from a file's header. The density stays in the file's own unit: 0 for an
// aspect, 1 for inches, 2 for centimetres.
struct JpegHeader {
    std::optional<Bytes> profile;
    uint8_t density_unit = 0;
    uint16_t x_density = 0, y_density = 0;
};

JpegHeader jpeg_header(const Bytes& file) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // The standard error manager exits the process on a fatal error, so a file that libjpeg can't
    // read ends the whole test run, not just one test.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
    // Has to come before jpeg_read_header, since libjpeg drops APP2 segments unless told to keep
    // them, and jpeg_read_icc_profile would then find nothing. The limit of 0xFFFF keeps each
    // segment whole.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    JpegHeader header;
    JOCTET* data = nullptr;
    unsigned int size = 0;
    if (jpeg_read_icc_profile(&cinfo, &data, &size)) {
        header.profile = Bytes(data, data + size);
        // libjpeg allocates the joined profile with malloc and leaves it to the caller to free.
        std::free(data);
    }
    // Without a JFIF header libjpeg gives unit 0 and 1 : 1 here, the same as for a header that
    // says nothing.
    header.density_unit = cinfo.density_unit;
    header.x_density = cinfo.X_density;
    header.y_density = cinfo.Y_density;
    jpeg_destroy_decompress(&cinfo);
    return header;
}

std::optional<Bytes> webp_profile(const Bytes& file) {
    const WebPData data{file.data(), file.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) return std::nullopt;
    WebPChunkIterator chunk;
    std::optional<Bytes> profile;
    // Chunks are numbered from 1. The iterator is released only when the call succeeded, as
    // otherwise it was never filled in.
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        profile = Bytes(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return profile;
}

// What libtiff reports from a file's first directory. The zeros remain when the file can't be
// opened or a tag yields no value, so a check for 300 dpi fails instead of passing by accident.
struct TiffHeader {
    std::optional<Bytes> profile;
    float x = 0, y = 0;
    uint16_t unit = 0;
};

TiffHeader tiff_header(const Bytes& file) {
    // TIFFOpen reads from a path, so the bytes pass through a scratch file that each call
    // overwrites.
    const fs::path path = test::scratch_directory() / "read_back.tif";
    test::write_bytes(path, file);
    TiffHeader header;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return header;
    // TIFFGetField takes variable arguments, so the compiler doesn't check them: the count must be
    // uint32_t, the resolutions float and the unit uint16_t, or the call writes the wrong number
    // of bytes. The profile's memory belongs to the open file and is copied before TIFFClose.
    uint32_t size = 0;
    void* data = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &data)) {
        header.profile = Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &header.x);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &header.y);
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &header.unit);
    TIFFClose(tif);
    return header;
}

// The profile a saved file holds, read by its library; nothing for formats without one.
std::optional<Bytes> profile_of(const Bytes& file, std::string_view extension) {
    if (extension == "png") return png_profile(file);
    if (extension == "jpg") return jpeg_header(file).profile;
    if (extension == "webp") return webp_profile(file);
    if (extension == "tif") return tiff_header(file).profile;
    return std::nullopt;
}

std::vector<std::string> png_chunk_types(const Bytes& file) {
    std::vector<std::string> types;
    visit_png_chunks(
        file, [&](std::string_view type, std::span<const uint8_t>) { types.emplace_back(type); });
    return types;
}

// The opened file, as the program opens it.
OpenedPicture opened(const Bytes& file, const std::string& extension) {
    // One scratch file for each extension, overwritten by the next call. A file that doesn't open
    // fails the test here and yields an empty picture, which spares the caller an exception from
    // std::get.
    const fs::path path = test::scratch_directory() / ("opened." + extension);
    test::write_bytes(path, file);
    OpenResult result = read_picture_file(path);
    EXPECT_TRUE(std::holds_alternative<OpenedPicture>(result)) << extension;
    return std::holds_alternative<OpenedPicture>(result) ? std::get<OpenedPicture>(result)
                                                         : OpenedPicture{};
}

Bytes saved(const OpenedPicture& from, const std::string& extension,
            MetadataChoice choice = MetadataChoice::Essential) {
    // With no choice given, this tests the Essential save. A failed save is recorded and yields no
    // bytes.
    std::string error;
    std::optional<Bytes> bytes =
        encode_for_saving(from.picture, extension, from.metadata, choice, error);
    EXPECT_TRUE(bytes) << extension << ": " << error;
    return bytes.value_or(Bytes{});
}

const std::vector<std::string> kOutputs = {"png", "jpg", "webp", "tif", "bmp", "qoi", "ppm", "tga"};

TEST(SavedMetadata, OnlyTheProfileAndTheDensityReachASavedFileInEveryFormat) {
    const Bytes profile = fixture_profile();
    const struct {
        std::string extension;
        Bytes file;
    } inputs[] = {
        {"png", png_photo(profile)}, {"jpg", jpeg_photo(profile)}, {"webp", webp_photo(profile)}};
    for (const auto& input : inputs) {
        const OpenedPicture photo = opened(input.file, input.extension);
        // Proves first that each input holds the words, without which their absence from the
        // outputs would show nothing.
        for (std::string_view word : kPersonal)
            ASSERT_TRUE(contains(input.file, word)) << input.extension << " lacks " << word;
        for (const std::string& out : kOutputs) {
            const std::string label = input.extension + " as " + out;
            // One opened picture serves all the outputs, so each save starts from the same
            // metadata.
            const Bytes file = saved(photo, out);
            for (std::string_view word : kPersonal)
                EXPECT_FALSE(contains(file, word)) << label << " holds \"" << word << "\"";
            // These are the formats profile_of can read. For the others it gives nullopt, which
            // would never equal the profile; qoi, ppm and tga are checked for personal words
            // alone.
            if (out == "png" || out == "jpg" || out == "webp" || out == "tif") {
                EXPECT_EQ(profile_of(file, out), profile) << label;
            }
            if (out == "png") {
                // A keep-list of chunk types, whatever the opened file held.
                const std::set<std::string> allowed = {"IHDR", "iCCP", "sRGB", "gAMA", "cHRM",
                                                       "cICP", "pHYs", "IDAT", "IEND"};
                // The byte search above would miss words inside a compressed chunk, so the types
                // are checked as well.
                for (const std::string& type : png_chunk_types(file))
                    EXPECT_TRUE(allowed.count(type)) << label << " holds a " << type << " chunk";
                const std::optional<spng_phys> phys = png_density(file);
                ASSERT_TRUE(phys) << label;
                EXPECT_EQ(phys->ppu_x, 11811u) << label;
                EXPECT_EQ(phys->unit_specifier, 1) << label;
            } else if (out == "jpg") {
                const JpegHeader header = jpeg_header(file);
                EXPECT_EQ(header.density_unit, 1) << label;
                EXPECT_EQ(header.x_density, 300) << label;
                EXPECT_EQ(header.y_density, 300) << label;
            } else if (out == "bmp") {
                // BMP states its density per metre, as PNG does, so 300 dpi is again 11811.
                const std::optional<Resolution> density = bmp_resolution(file);
                ASSERT_TRUE(density) << label;
                EXPECT_EQ(density->x, 11811.0) << label;
            } else if (out == "tif") {
                const TiffHeader header = tiff_header(file);
                EXPECT_FLOAT_EQ(header.x, 300.0f) << label;
                EXPECT_EQ(header.unit, RESUNIT_INCH) << label;
            }
        }
    }
}

TEST(SavedMetadata, AProfileThatDoesNotDescribeRgbIsLeftOut) {
    for (const char* space : {"GRAY", "CMYK"}) {
        Bytes profile = fixture_profile();
        // Bytes 16 to 19 of an ICC header name the colour space of the profile's data. Overwriting
        // them turns the RGB profile into one that claims gray or CMYK, with the rest unchanged.
        std::memcpy(profile.data() + 16, space, 4);
        const struct {
            std::string extension;
            Bytes file;
        } inputs[] = {{"png", png_photo(profile)},
                      {"jpg", jpeg_photo(profile)},
                      {"webp", webp_photo(profile)}};
        for (const auto& input : inputs) {
            const OpenedPicture photo = opened(input.file, input.extension);
            // The profile is already turned away on opening, so no output format has to check for
            // it again.
            EXPECT_TRUE(photo.metadata.icc_profile.empty()) << space << " " << input.extension;
            for (const std::string out : {"png", "jpg", "webp", "tif"}) {
                EXPECT_FALSE(profile_of(saved(photo, out), out))
                    << space << " " << input.extension << " as " << out;
            }
        }
    }
}

// Whole APP2 segments of `jpeg` that hold a piece of an ICC profile, in file order.
std::vector<Bytes> icc_segments(const Bytes& jpeg) {
    std::vector<Bytes> segments;
    // Starts after SOI and stops at SOS (0xDA), as the compressed data behind it isn't made of
    // segments with lengths. The test on at + 4 keeps the marker and length within the file.
    for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA;) {
        const size_t size = 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        // APP2 is used for other data too, so the name decides. The 18 bytes cover 4 of marker and
        // length, 12 of "ICC_PROFILE" with its NUL, and 2 for the piece's number and the count of
        // pieces.
        if (jpeg[at + 1] == 0xE2 &&
            contains(Bytes(jpeg.begin() + long(at), jpeg.begin() + long(at) + 18), "ICC_PROFILE"))
            segments.emplace_back(jpeg.begin() + long(at), jpeg.begin() + long(at + size));
        at += size;
    }
    return segments;
}

TEST(SavedMetadata, AJpegProfileLargerThanASegmentIsWrittenInPiecesAndReadWhole) {
    const Bytes profile = fixture_profile();
    // With a smaller profile there would be one piece, and nothing below would test the joining.
    ASSERT_GT(profile.size(), kIccBytesPerJpegSegment);
    PictureMetadata described;
    described.icc_profile = profile;
    const Bytes jpeg = jpeg_with_metadata(encoded("jpg"), described);
    const std::vector<Bytes> pieces = icc_segments(jpeg);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(jpeg_header(jpeg).profile, profile) << "libjpeg reads the pieces as one profile";

    // Read back here too, whatever order the pieces stand in; a piece missing, nothing.
    auto without_pieces = [&] {
        // Rebuilds the file without its profile, as a base into which chosen pieces can be put.
        Bytes rest = {0xFF, 0xD8};
        for (size_t at = 2; at < jpeg.size();) {
            const size_t size = 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
            // From SOS on the rest is copied as it stands, since it can't be walked by segment
            // lengths.
            if (jpeg[at + 1] == 0xDA) {
                rest.insert(rest.end(), jpeg.begin() + long(at), jpeg.end());
                break;
            }
            const Bytes segment(jpeg.begin() + long(at), jpeg.begin() + long(at + size));
            if (std::find(pieces.begin(), pieces.end(), segment) == pieces.end())
                rest.insert(rest.end(), segment.begin(), segment.end());
            at += size;
        }
        return rest;
    }();
    auto with = [&](const std::vector<Bytes>& segments) {
        Bytes file = without_pieces;
        // Each piece goes in at offset 2, in front of the one before, so walking backwards leaves
        // them in the order given: for {second, first}, the first goes in and then the second
        // ahead of it.
        for (auto it = segments.rbegin(); it != segments.rend(); ++it)
            file.insert(file.begin() + 2, it->begin(), it->end());
        PictureMetadata read;
        capture_jpeg_metadata(file, read);
        return read.icc_profile;
    };
    // The number inside each piece decides its place, not its position in the file. A profile with
    // a piece missing, or with one standing twice, is dropped whole rather than returned in part.
    EXPECT_EQ(with({pieces[1], pieces[0]}), profile);
    EXPECT_TRUE(with({pieces[1]}).empty());
    EXPECT_TRUE(with({pieces[0], pieces[0], pieces[1]}).empty());
}

TEST(SavedMetadata, TheDensityGoesOverInTheUnitsOfEachFormat) {
    struct Case {
        const char* what;
        uint8_t unit;  // JFIF: 0 aspect, 1 inch, 2 centimetre
        uint16_t x, y;
        std::optional<spng_phys> png;  // what the saved PNG states
    };
    // PNG counts per metre in whole numbers: 300 / 0.0254 = 11811.02 becomes 11811, 150 / 0.0254 =
    // 5905.51 becomes 5906, and 118 per centimetre becomes 11800. An aspect keeps its numbers and
    // has unit 0.
    const std::vector<Case> cases = {
        {"dots per inch", 1, 300, 150, spng_phys{11811, 5906, 1}},
        {"dots per centimetre", 2, 118, 118, spng_phys{11800, 11800, 1}},
        {"an aspect only", 0, 1, 2, spng_phys{1, 2, 0}},
        {"libjpeg's 1 : 1 without a unit, which says nothing", 0, 1, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        PictureMetadata described;
        // Written without a unit so that the numbers go in as they are; the byte set below then
        // gives them their meaning.
        described.resolution = Resolution{double(c.x), double(c.y), ResolutionUnit::None};
        Bytes jpeg = jpeg_with_metadata(encoded("jpg"), described);
        // The JFIF header's unit: after SOI, the segment's marker and length, "JFIF\0" and
        // the version.
        jpeg[2 + 4 + 5 + 2] = c.unit;
        const OpenedPicture photo = opened(jpeg, "jpg");
        const std::optional<spng_phys> phys = png_density(saved(photo, "png"));
        ASSERT_EQ(phys.has_value(), c.png.has_value()) << c.what;
        // No density is expected here, so there are no numbers to compare, and the check of the
        // JPEG is passed over too.
        if (!phys) continue;
        EXPECT_EQ(phys->ppu_x, c.png->ppu_x) << c.what;
        EXPECT_EQ(phys->ppu_y, c.png->ppu_y) << c.what;
        EXPECT_EQ(phys->unit_specifier, c.png->unit_specifier) << c.what;
        // And back into a JPEG: the unit it came in, the same numbers.
        const JpegHeader header = jpeg_header(saved(photo, "jpg"));
        // This save starts from the opened JPEG, not from the PNG, so the per-metre rounding
        // doesn't enter into it and the numbers must match exactly.
        EXPECT_EQ(header.density_unit, c.unit) << c.what;
        EXPECT_EQ(header.x_density, c.x) << c.what;
        EXPECT_EQ(header.y_density, c.y) << c.what;
    }
}

TEST(SavedMetadata, ASaveSaysItRemovedSomethingOnlyWhenTheFileHadMore) {
    const Bytes profile = fixture_profile();
    PictureMetadata colour_only;
    colour_only.icc_profile = profile;
    // The density is set as well, to show that neither it nor the profile counts as something
    // removed.
    colour_only.resolution = Resolution{300, 300, ResolutionUnit::Inch};
    const uint8_t gamma[4] = {0, 0, 0xB1, 0x8F};
    const struct {
        const char* what;
        std::string extension;
        Bytes file;
        bool removes;
    } cases[] = {
        {"a PNG file with colour chunks only", "png",
         insert_png_metadata(encoded("png"),
                             {make_iccp_chunk(profile), make_png_chunk("gAMA", gamma)}),
         false},
        {"a PNG file with a text chunk", "png", png_photo(profile), true},
        {"a JPEG file as libjpeg writes it, with a profile", "jpg",
         jpeg_with_metadata(encoded("jpg"), colour_only), false},
        {"a JPEG file with Exif, a comment and an unknown segment", "jpg", jpeg_photo(profile),
         true},
        {"a WebP file as it is encoded", "webp", encoded("webp"), false},
        {"a WebP file with Exif, XMP and an unknown chunk", "webp", webp_photo(profile), true},
    };
    for (const auto& c : cases) {
        const PictureMetadata metadata = opened(c.file, c.extension).metadata;
        // The target is PNG for each case, so the answer depends only on what the opened file
        // held.
        EXPECT_EQ(save_removes_metadata(metadata, MetadataChoice::Essential, "png"), c.removes)
            << c.what;
    }
    // Kept on purpose, a PNG saved from a PNG holds its chunks; other formats still cannot.
    const PictureMetadata png = opened(png_photo(profile), "png").metadata;
    // Kept carries the other chunks only from PNG to PNG, so the same metadata gives the opposite
    // answer for a JPEG.
    EXPECT_FALSE(save_removes_metadata(png, MetadataChoice::Kept, "png"));
    EXPECT_TRUE(save_removes_metadata(png, MetadataChoice::Kept, "jpg"));
}

// A lossless JPEG XL file of `image` (its colour alone) whose pixels `profile` describes, with
// an Exif box naming the artist at 300 dpi.
Bytes jxl_with_profile(const RgbaImage& image, const Bytes& profile) {
    JxlEncoder* enc = JxlEncoderCreate(nullptr);
    // Boxes need the container form of JPEG XL, so this has to be asked for before the first box
    // is added.
    EXPECT_EQ(JxlEncoderUseBoxes(enc), JXL_ENC_SUCCESS);
    // An Exif box starts with the offset of the TIFF structure in it.
    Bytes exif = {0, 0, 0, 0};
    const Bytes block = exif_with_artist();
    exif.insert(exif.end(), block.begin(), block.end());
    // JXL_FALSE stores the box uncompressed.
    EXPECT_EQ(JxlEncoderAddBox(enc, "Exif", exif.data(), exif.size(), JXL_FALSE), JXL_ENC_SUCCESS);
    JxlEncoderCloseBoxes(enc);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = image.width;
    info.ysize = image.height;
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    // Keeps the pixels in the colour space of the given profile instead of converting them to the
    // codec's own, as lossless encoding requires. The profile may only be set after the basic
    // info, and before the first frame.
    info.uses_original_profile = JXL_TRUE;
    EXPECT_EQ(JxlEncoderSetBasicInfo(enc, &info), JXL_ENC_SUCCESS);
    EXPECT_EQ(JxlEncoderSetICCProfile(enc, profile.data(), profile.size()), JXL_ENC_SUCCESS);
    JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(enc, nullptr);
    JxlEncoderSetFrameLossless(frame, JXL_TRUE);
    Bytes rgb;
    // Drops every fourth byte, the alpha, since three channels were declared: the 40 x 24 picture
    // goes from 3840 bytes to 2880.
    for (size_t i = 0; i < image.pixels.size(); i += 4)
        rgb.insert(rgb.end(), image.pixels.begin() + long(i), image.pixels.begin() + long(i) + 3);
    const JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    EXPECT_EQ(JxlEncoderAddImageFrame(frame, &format, rgb.data(), rgb.size()), JXL_ENC_SUCCESS);
    // Tells the encoder that no more frames or boxes will come; until then it can't finish the
    // file.
    JxlEncoderCloseInput(enc);
    Bytes out(4096);
    uint8_t* next = out.data();
    size_t room = out.size();
    JxlEncoderStatus status = JXL_ENC_NEED_MORE_OUTPUT;
    // Resizing may move the buffer, so the write position is kept as an offset and turned back
    // into a pointer. If all 4096 bytes are used, the buffer grows to 8192 and 4096 are free
    // again.
    while ((status = JxlEncoderProcessOutput(enc, &next, &room)) == JXL_ENC_NEED_MORE_OUTPUT) {
        const size_t used = size_t(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used;
        room = out.size() - used;
    }
    EXPECT_EQ(status, JXL_ENC_SUCCESS);
    // Cuts off the unused end of the buffer, which would otherwise follow the file as zeros.
    out.resize(size_t(next - out.data()));
    JxlEncoderDestroy(enc);
    return out;
}

TEST(SavedMetadata, HeifAndJpegXlFilesGiveTheirProfileAndDensityAndNothingElse) {
    const Bytes profile = fixture_profile();
    Bytes avif;
    std::string error;
    // Where AVIF can't be encoded the whole test is skipped, the JPEG XL part included. The AVIF
    // gets a profile but no density, so only the JPEG XL file is checked for one.
    if (!encode_avif(picture(), EncoderMetadata{profile, std::nullopt}, avif, error)) {
        GTEST_SKIP() << error;
    }
    const struct {
        const char* extension;
        Bytes file;
    } inputs[] = {{"avif", avif}, {"jxl", jxl_with_profile(picture(), profile)}};
    for (const auto& input : inputs) {
        const OpenedPicture photo = opened(input.file, input.extension);
        const bool with_exif = input.extension == std::string("jxl");
        // Only the JPEG XL input has an Exif box. A profile alone must not count as other
        // metadata.
        EXPECT_EQ(photo.metadata.has_other, with_exif) << input.extension;
        for (const std::string out : {"png", "jpg", "webp", "tif"}) {
            const Bytes file = saved(photo, out);
            EXPECT_EQ(profile_of(file, out), profile) << input.extension << " as " << out;
            EXPECT_FALSE(contains(file, "Taro Artist")) << input.extension << " as " << out;
        }
        // The density is taken from the Exif box even though the box itself, with the artist's
        // name, isn't carried over.
        if (with_exif) {
            const std::optional<spng_phys> phys = png_density(saved(photo, "png"));
            ASSERT_TRUE(phys) << "the Exif box's density";
            EXPECT_EQ(phys->ppu_x, 11811u);
        }
    }
    // A JPEG XL file in plain sRGB gets no profile: none is needed.
    const Bytes srgb = test::read_bytes(fs::path(PIXVEIL_TEST_SOURCE_DIR) / "fixtures" / "formats" /
                                        "gradient_rgb.jxl");
    EXPECT_FALSE(profile_of(saved(opened(srgb, "jxl"), "png"), "png"));
}

}  // namespace
}  // namespace pixveil
