// Progress told by the codecs, the open and the save: a rising sequence that ends at 1, in
// several steps, and with or without anyone listening the same pixels and the same bytes.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editing/document.h"
#include "fileio/codec_test_pictures.h"
#include "fileio/image_codec.h"
#include "fileio/open_image.h"
#include "fileio/progress_sink.h"
#include "fileio/save_image.h"
#include "support/library_codecs.h"
#include "support/scratch_directory.h"

namespace pixveil {
namespace {

using testing::make_test_picture;
using testing::opaque;
using Bytes = std::vector<uint8_t>;

// Large enough for the PNG encoder's bands (about 1 MiB of rows each) to number several.
constexpr uint32_t kWidth = 1500, kHeight = 1000;

// Everything a sink was told.
struct Recorded {
    // In the order told, so a repeat or a fall stays visible to the checks.
    std::vector<float> fractions;
    ProgressCallback callback() {
        // The lambda holds a pointer to this object, so the Recorded has to stay where it is, and
        // outlive the sink it is given to, for as long as reports may come. The tests declare it
        // before the sink for that reason.
        return [this](float f) { fractions.push_back(f); };
    }
};

// Rising, within (0, 1], ending at 1, in at least a few steps.
void expect_well_formed(const std::vector<float>& fractions, const std::string& what) {
    // Fatal, because back() below needs a non-empty list. It leaves only this helper, though: the
    // calling test carries on with its next check or case.
    ASSERT_GE(fractions.size(), 4u) << what;
    for (size_t i = 0; i < fractions.size(); ++i) {
        EXPECT_GT(fractions[i], 0.0f) << what << " step " << i;
        EXPECT_LE(fractions[i], 1.0f) << what << " step " << i;
        if (i > 0) {
            // Strictly greater, so telling 1 twice fails here as well as a fall does.
            EXPECT_GT(fractions[i], fractions[i - 1]) << what << " step " << i;
        }
    }
    EXPECT_EQ(fractions.back(), 1.0f) << what;
}

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. After a
// failure the caller still gets whatever `out` holds, and the test is already marked as failed.
Bytes encode_or_fail(const RgbaImage& picture, const char* extension) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(encode_image(picture, extension, out, error)) << extension << ": " << error;
    return out;
}

Bytes progressive_jpeg(const RgbaImage& picture) {
    return test::libjpeg_encode(picture, test::JpegScans::Progressive);
}

// Writes the picture through libtiff as 8-bit RGBA in 256 x 256 tiles and returns the bytes of the
// file. At 1500 x 1000 that makes 6 columns by 4 rows, 24 tiles.
Bytes tiled_tiff(const RgbaImage& picture) {
    const std::string path = (test::own_test_directory() / "tiled.tif").string();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // Names the fourth sample as alpha that is not multiplied into the colours, since RGB
    // photometric accounts for only three of the four samples.
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, picture.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, picture.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 256);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 256);
    std::vector<uint8_t> tile(256 * 256 * 4);
    for (uint32_t top = 0; top < picture.height; top += 256) {
        for (uint32_t left = 0; left < picture.width; left += 256) {
            // The buffer is reused and edge tiles fill only part of it. Without clearing, pixels
            // of the tile before would end up in the padding.
            std::fill(tile.begin(), tile.end(), 0);
            for (uint32_t y = top; y < std::min(top + 256, picture.height); ++y) {
                // The last column of tiles starts at 1280, so only 1500 - 1280 = 220 pixels of
                // each row are copied. A row inside the tile still takes 256 * 4 bytes, whatever
                // was copied.
                const uint32_t columns = std::min(256u, picture.width - left);
                std::copy_n(picture.pixels.data() + picture.offset(left, y), columns * 4,
                            tile.data() + (y - top) * 256 * 4);
            }
            TIFFWriteTile(tif, tile.data(), left, top, 0, 0);
        }
    }
    // Closing writes out what libtiff still holds, including the directory, so the file can be
    // read back only after this.
    TIFFClose(tif);
    return testing::read_whole_file(path);
}

// Widens each 8-bit sample to 16 bits by 257, so 255 becomes 65535 and 0 stays 0. The decoded
// pixels need not equal `picture`: the test compares two decodings of the same file with each
// other.
Bytes png_16_bit(const RgbaImage& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
    std::vector<uint16_t> samples(picture.pixels.size());
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(picture.pixels[i] * 257);
    png_alloc_size_t size = 0;
    // Runs the writer without an output buffer just to learn the size. The second call takes that
    // size as its capacity and puts the number of bytes written back into it.
    png_image_write_get_memory_size(image, size, 0, samples.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, samples.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// `make` builds the file from the shared picture, `extension` tells decode_image the format, and
// `name` appears only in failure messages.
struct DecodeCase {
    const char* name;
    const char* extension;
    std::function<Bytes(const RgbaImage&)> make;
};

// Every decoder path that reports: one scan and several (JPEG), 8 and 16 bits (PNG), a still
// picture fed in pieces (WebP), strips and tiles (TIFF).
TEST(ProgressReport, DecodersReportARisingSequenceAndDecodeTheSamePixels) {
    const RgbaImage picture = make_test_picture(kWidth, kHeight);
    const DecodeCase cases[] = {
        {"baseline JPEG", "jpg", [](const RgbaImage& p) { return encode_or_fail(p, "jpg"); }},
        {"progressive JPEG", "jpg", progressive_jpeg},
        {"PNG", "png", [](const RgbaImage& p) { return encode_or_fail(p, "png"); }},
        {"16-bit PNG", "png", png_16_bit},
        {"lossless WebP", "webp", [](const RgbaImage& p) { return encode_or_fail(p, "webp"); }},
        {"TIFF in strips", "tif", [](const RgbaImage& p) { return encode_or_fail(p, "tif"); }},
        {"TIFF in tiles", "tif", tiled_tiff},
    };
    for (const DecodeCase& c : cases) {
        const Bytes file = c.make(picture);
        std::string error;
        // Decoding without a sink gives the reference. Comparing with it rather than with
        // `picture` lets lossy formats take part.
        const std::optional<RgbaImage> plain = decode_image(file, c.extension, error);
        ASSERT_TRUE(plain.has_value()) << c.name << ": " << error;

        Recorded recorded;
        // A new sink for each case: one that has already told 1 would pass on nothing more.
        ProgressSink sink(recorded.callback());
        const std::optional<RgbaImage> reported =
            decode_image(file, c.extension, error, ProgressSpan(sink));
        ASSERT_TRUE(reported.has_value()) << c.name << ": " << error;
        EXPECT_EQ(*reported, *plain) << c.name;
        expect_well_formed(recorded.fractions, c.name);
    }
}

TEST(ProgressReport, EncodersReportARisingSequenceAndWriteTheSameBytes) {
    const RgbaImage picture = make_test_picture(kWidth, kHeight);
    for (const char* extension : {"jpg", "png", "webp", "tif"}) {
        const Bytes plain = encode_or_fail(picture, extension);
        Recorded recorded;
        ProgressSink sink(recorded.callback());
        Bytes reported;
        std::string error;
        ASSERT_TRUE(encode_image(picture, extension, reported, error, ProgressSpan(sink)))
            << extension << ": " << error;
        // Compared inside EXPECT_TRUE so that a failure prints one short message instead of the
        // contents of both buffers.
        EXPECT_TRUE(reported == plain) << extension << ": the bytes differ";
        expect_well_formed(recorded.fractions, extension);
    }
}

// The open and the save as the program runs them: the decoder's or encoder's steps within the
// whole, then 1 once everything is done; a format that cannot report still ends at 1.
TEST(ProgressReport, OpenAndSaveEndAtOneAndWriteWhatTheyWriteWithout) {
    const std::filesystem::path dir = test::scratch_directory();
    Document doc;
    ASSERT_TRUE(open_picture(doc, opaque(make_test_picture(kWidth, kHeight))));
    // bmp stands for the formats without steps of their own; it is excused from the step count at
    // the end of the loop.
    for (const char* extension : {"png", "jpg", "webp", "tif", "bmp"}) {
        const std::filesystem::path plain_path = dir / (std::string("plain.") + extension);
        const std::filesystem::path reported_path = dir / (std::string("told.") + extension);
        ASSERT_TRUE(std::holds_alternative<SavedPicture>(
            save_picture(doc, {}, MetadataChoice::Essential, plain_path)));
        Recorded saving;
        ASSERT_TRUE(std::holds_alternative<SavedPicture>(
            save_picture(doc, {}, MetadataChoice::Essential, reported_path, saving.callback())));
        EXPECT_TRUE(testing::read_whole_file(plain_path.string()) ==
                    testing::read_whole_file(reported_path.string()))
            << extension << ": the files differ";
        ASSERT_FALSE(saving.fractions.empty()) << extension;
        EXPECT_EQ(saving.fractions.back(), 1.0f) << extension;
        // Looser than expect_well_formed: equal neighbours pass here.
        EXPECT_TRUE(std::is_sorted(saving.fractions.begin(), saving.fractions.end())) << extension;

        Recorded opening;
        const OpenResult opened = read_picture_file(reported_path, opening.callback());
        ASSERT_TRUE(std::holds_alternative<OpenedPicture>(opened)) << extension;
        // Reads the same file again without a callback, so loss in the saved format cannot cause a
        // difference.
        const OpenResult plain = read_picture_file(reported_path);
        EXPECT_EQ(std::get<OpenedPicture>(opened).picture, std::get<OpenedPicture>(plain).picture)
            << extension;
        ASSERT_FALSE(opening.fractions.empty()) << extension;
        EXPECT_EQ(opening.fractions.back(), 1.0f) << extension;
        EXPECT_TRUE(std::is_sorted(opening.fractions.begin(), opening.fractions.end()))
            << extension;
        if (std::string(extension) != "bmp") {
            EXPECT_GE(saving.fractions.size(), 4u) << extension;
            EXPECT_GE(opening.fractions.size(), 4u) << extension;
        }
    }
}

// The sink passes on only rises of a hundredth or more, and 1 once.
TEST(ProgressReport, SinkPassesOnlyRisesOfAHundredthAndTheEnd) {
    Recorded recorded;
    ProgressSink sink(recorded.callback());
    const ProgressSpan span(sink);
    // Reports come in thousandths. A rise of a hundredth takes ten of them, or eleven where float
    // rounding falls just short, which gives the bounds of 90 and 101 below.
    for (int i = 0; i <= 1000; ++i)
        span.report(uint64_t(i), 1000);
    span.report(0.5f);  // falling: ignored
    // A second 1 from here would break the strict rise checked below.
    sink.finish();      // already told
    EXPECT_LE(recorded.fractions.size(), 101u);
    EXPECT_GE(recorded.fractions.size(), 90u);
    expect_well_formed(recorded.fractions, "sink");

    Recorded parts;
    ProgressSink second(parts.callback());
    // Both pairs are start and end, not start and length. The half from 0.5 to 1.0 of the span 0.2
    // to 0.6 is 0.4 to 0.6, and 1 of 2 lands in its middle, at 0.5.
    ProgressSpan(second, 0.2f, 0.6f).part(0.5f, 1.0f).report(1, 2);
    ASSERT_EQ(parts.fractions.size(), 1u);
    EXPECT_NEAR(parts.fractions[0], 0.5f, 1e-6f);
}

}  // namespace
}  // namespace pixveil
