// The JPEG encoder that encodes bands of MCU rows on several threads and joins them with restart
// markers: the file is one well-formed baseline scan that decodes to exactly the pixels of the
// file libjpeg writes in one pass, its bytes depend on the picture alone, and small pictures
// keep the one-pass bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "editing/usable_cores.h"
#include "fileio/codec_test_pictures.h"
#include "fileio/jpeg_codec.h"
#include "support/library_codecs.h"

namespace pixveil {
namespace {

using testing::make_test_picture;
using Bytes = std::vector<uint8_t>;

uint32_t u16_at(const Bytes& file, size_t at) {
    return uint32_t(file[at]) << 8 | file[at + 1];
}

// What a reader sees in a file: the frame's size, the restart interval, and the markers met
// inside the entropy-coded data (RSTn, and the EOI that should end it), with where the scan
// ends.
struct FileLayout {
    uint32_t width = 0, height = 0;
    uint32_t restart_interval = 0;
    int scans = 0;
    std::vector<uint8_t> markers_in_scan;
    size_t end_of_eoi = 0;
};

FileLayout layout_of(const Bytes& file) {
    FileLayout layout;
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const uint8_t marker = file[at + 1];
        const size_t length = u16_at(file, at + 2);
        if (marker == 0xC0) {
            layout.height = u16_at(file, at + 5);
            layout.width = u16_at(file, at + 7);
        }
        if (marker == 0xDD) layout.restart_interval = u16_at(file, at + 4);
        at += 2 + length;
        if (marker != 0xDA) continue;
        ++layout.scans;
        for (; at + 1 < file.size(); ++at) {
            if (file[at] != 0xFF || file[at + 1] == 0x00) continue;
            layout.markers_in_scan.push_back(file[at + 1]);
            if (file[at + 1] == 0xD9) {
                layout.end_of_eoi = at + 2;
                break;
            }
            ++at;
        }
        break;
    }
    return layout;
}

// The pixels libjpeg decodes, with its count of warnings (a bad restart marker or a scan
// ending early makes it resynchronise and warn, not fail).
struct Decoded {
    Bytes pixels;
    long warnings = 0;
};

Decoded decode_counting_warnings(const Bytes& file) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    errors.emit_message = [](j_common_ptr info, int level) {
        if (level < 0) ++info->err->num_warnings;
    };
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    Decoded decoded;
    decoded.pixels.resize(size_t(cinfo.output_width) * cinfo.output_height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            decoded.pixels.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    decoded.warnings = errors.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    return decoded;
}

RgbaImage grey(RgbaImage image) {
    for (size_t i = 0; i < image.pixels.size(); i += 4)
        image.pixels[i + 1] = image.pixels[i + 2] = image.pixels[i];
    return image;
}

Bytes encode_with_cores(const RgbaImage& picture, unsigned cores) {
    const CoreShare share(cores);
    Bytes out;
    std::string error;
    EXPECT_TRUE(encode_jpeg(picture, out, error)) << error;
    return out;
}

TEST(JpegBands, LayoutCoversThePictureInWholeMcuRowsWithinTheRestartLimit) {
    struct Case {
        uint32_t width, height;
        bool banded;
    };
    const Case cases[] = {
        {1, 1, false},
        {16, 16, false},
        {640, 480, false},
        {6000, 4000, true},
        {12000, 8000, true},
        {65500, 64, true},
        {65500, 65500, true},  // the widest: the most MCUs
                               // in a row
        {65501, 64, false},
        {64, 65501, false},  // sizes libjpeg refuses stay whole
        {0, 100, false},
        {100, 0, false},
    };
    for (const Case& c : cases) {
        const JpegBands bands = jpeg_bands(c.width, c.height);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(bands.count > 1, c.banded) << what;
        if (bands.count == 1) {
            EXPECT_EQ(bands.restart_interval, 0u) << what;
            continue;
        }
        const uint32_t mcus_per_row = (c.width + 15) / 16;
        EXPECT_EQ(bands.rows % 16, 0u) << what;
        EXPECT_LT(uint64_t(bands.count - 1) * bands.rows, c.height) << what;
        EXPECT_GE(uint64_t(bands.count) * bands.rows, c.height) << what;
        EXPECT_EQ(bands.restart_interval, bands.rows / 16 * mcus_per_row) << what;
        EXPECT_LE(bands.restart_interval, 65535u) << what;
    }
}

// Every band layout that matters at the edges: bands ending on the last row, a last band of one
// MCU row or of a single pixel row, the widest picture, one narrower than two MCUs, and small
// pictures that stay one pass; colour and grey content.
TEST(JpegBands, BandedFileDecodesToTheOnePassPixels) {
    const uint32_t band = jpeg_bands(1500, 65500).rows;
    const uint32_t wide_band = jpeg_bands(65500, 65500).rows;
    struct Case {
        const char* name;
        uint32_t width, height;
        bool grey;
    };
    const Case cases[] = {
        {"bands end on the last row", 1500, 3 * band, false},
        {"a last band of one MCU row", 1500, 2 * band + 16, false},
        {"a last band of one pixel row", 1500, 2 * band + 1, true},
        {"a height of no whole MCU rows", 1501, 2 * band + 107, false},
        {"the widest picture", 65500, 2 * wide_band + 5, true},
        {"narrower than two MCUs", 17, 40000, false},
        {"one pass: narrower than one MCU", 9, 5000, false},
        {"one pass: small", 640, 480, true},
        {"one pass: one pixel", 1, 1, false},
    };
    for (const Case& c : cases) {
        RgbaImage picture = make_test_picture(c.width, c.height, c.width + c.height);
        if (c.grey) picture = grey(std::move(picture));
        const JpegBands bands = jpeg_bands(c.width, c.height);
        const Bytes one_pass = test::libjpeg_encode(picture);
        const Bytes file = encode_with_cores(picture, 5);
        EXPECT_TRUE(encode_with_cores(picture, 1) == file) << c.name << ": depends on the cores";
        if (bands.count == 1) {
            EXPECT_TRUE(file == one_pass) << c.name << ": not the one-pass bytes";
            continue;
        }
        const FileLayout layout = layout_of(file);
        EXPECT_EQ(layout.width, c.width) << c.name;
        EXPECT_EQ(layout.height, c.height) << c.name;
        EXPECT_EQ(layout.scans, 1) << c.name;
        EXPECT_EQ(layout.restart_interval, bands.restart_interval) << c.name;
        std::vector<uint8_t> expected_markers;
        for (uint32_t b = 1; b < bands.count; ++b)
            expected_markers.push_back(uint8_t(0xD0 + (b - 1) % 8));
        expected_markers.push_back(0xD9);
        EXPECT_EQ(layout.markers_in_scan, expected_markers) << c.name;
        EXPECT_EQ(layout.end_of_eoi, file.size()) << c.name;

        const Decoded banded = decode_counting_warnings(file);
        EXPECT_EQ(banded.warnings, 0) << c.name;
        EXPECT_TRUE(banded.pixels == decode_counting_warnings(one_pass).pixels)
            << c.name << ": the pixels differ";
        // Exactly what libjpeg writes in one pass with that restart interval.
        EXPECT_TRUE(file == test::libjpeg_encode(picture, test::JpegScans::Baseline,
                                                 bands.restart_interval))
            << c.name << ": not the one-pass file with restart markers";
    }
}

// The row source is asked for every row once, at most kJpegBandRows at a time, and the file is
// the same as from the whole picture.
TEST(JpegBands, RowSourceGivesTheBytesOfTheWholePicture) {
    const RgbaImage picture = make_test_picture(1200, 2 * jpeg_bands(1200, 65500).rows + 40, 7);
    ASSERT_GT(jpeg_bands(picture.width, picture.height).count, 1u);
    const Bytes whole = encode_with_cores(picture, 4);
    std::mutex mutex;
    std::vector<int> asked(picture.height);
    bool too_many_rows = false;
    const JpegRowSource rows = [&](uint32_t y0, uint32_t y1, std::vector<uint8_t>& scratch) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (y1 - y0 > kJpegBandRows) too_many_rows = true;
            for (uint32_t y = y0; y < y1; ++y)
                ++asked[y];
        }
        scratch.assign(picture.pixels.begin() + picture.offset(0, y0),
                       picture.pixels.begin() + picture.offset(0, y1));
        return scratch.data();
    };
    const CoreShare share(4);
    Bytes out;
    std::string error;
    ASSERT_TRUE(encode_jpeg_rows(picture.width, picture.height, rows, out, error)) << error;
    EXPECT_TRUE(out == whole);
    EXPECT_FALSE(too_many_rows);
    EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](int n) { return n == 1; }));
}

// A size libjpeg refuses fails with its message and leaves the output alone; an exception from
// the row source in a later band comes out of the encoder, which then works as before.
TEST(JpegBands, FailuresLeaveNoFile) {
    const JpegRowSource blank = [](uint32_t y0, uint32_t y1, std::vector<uint8_t>& scratch) {
        scratch.assign(size_t(y1 - y0) * 70000 * 4, 128);
        return scratch.data();
    };
    for (const auto& [w, h] :
         {std::pair{70000u, 40u}, std::pair{40u, 70000u}, std::pair{0u, 40u}, std::pair{40u, 0u}}) {
        Bytes out = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(encode_jpeg_rows(w, h, blank, out, error)) << w << "x" << h;
        EXPECT_FALSE(error.empty()) << w << "x" << h;
        EXPECT_EQ(out, (Bytes{1, 2, 3})) << w << "x" << h;
    }

    const RgbaImage picture = make_test_picture(1500, 3 * jpeg_bands(1500, 65500).rows, 3);
    const uint32_t failing_row = 2 * jpeg_bands(picture.width, picture.height).rows + 20;
    const JpegRowSource failing = [&](uint32_t y0, uint32_t y1, std::vector<uint8_t>& scratch) {
        if (y0 <= failing_row && failing_row < y1) throw std::bad_alloc();
        scratch.assign(picture.pixels.begin() + picture.offset(0, y0),
                       picture.pixels.begin() + picture.offset(0, y1));
        return scratch.data();
    };
    for (const unsigned cores : {1u, 4u}) {
        const CoreShare share(cores);
        Bytes out = {1, 2, 3};
        std::string error;
        EXPECT_THROW(encode_jpeg_rows(picture.width, picture.height, failing, out, error),
                     std::bad_alloc);
        EXPECT_EQ(out, (Bytes{1, 2, 3}));
    }
    EXPECT_TRUE(encode_with_cores(picture, 4) == encode_with_cores(picture, 1));
}

}  // namespace
}  // namespace pixveil
