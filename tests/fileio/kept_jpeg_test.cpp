// The JPEG save that keeps an opened JPEG's coefficients outside the mask: for each sampling,
// restart markers and progressive files, the kept MCUs hold the opened file's coefficients
// exactly, the touched ones hold what coding the composed picture with the file's tables
// gives, and libjpeg's decode of the saved file equals the opened file's outside the touched
// MCUs (and the one pixel beside them that fancy upsampling of subsampled colour reads). The
// reference files and decodes are made with libjpeg directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <jpeglib.h>

#include "editing/document.h"
#include "editing/regions.h"
#include "fileio/jpeg_codec.h"
#include "fileio/kept_jpeg.h"
#include "fileio/open_image.h"
#include "fileio/save_image.h"
#include "scratch_directory.h"
#include "support/library_codecs.h"

namespace pixveil {
namespace {

// A camera-like picture: smooth shading, sharp edges and some noise in every channel.
RgbaImage photo(uint32_t width, uint32_t height, uint32_t seed) {
    RgbaImage image = make_blank_image(width, height);
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const uint32_t noise = state >> 27;
            uint8_t* px = &image.pixels[image.offset(x, y)];
            px[0] = uint8_t((x * 3 + y + seed * 40 + noise) & 0xFF);
            px[1] = uint8_t(((x / 13 + y / 9) % 2 ? 200 : 60) + noise);
            px[2] = uint8_t((x * y / 37 + noise * 3) & 0xFF);
            px[3] = 255;
        }
    }
    return image;
}

struct FileShape {
    int h[3];  // sampling factors per component (one component when grey)
    int v[3];
    bool grey = false;
    unsigned restart_interval = 0;
    bool progressive = false;
    int quality = 90;
};

std::vector<uint8_t> encode_reference(const RgbaImage& image, const FileShape& shape) {
    return test::libjpeg_compress(image, [&](jpeg_compress_struct& cinfo) {
        jpeg_set_defaults(&cinfo);
        if (shape.grey) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
        jpeg_set_quality(&cinfo, shape.quality, TRUE);
        for (int c = 0; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = shape.h[c];
            cinfo.comp_info[c].v_samp_factor = shape.v[c];
        }
        cinfo.restart_interval = shape.restart_interval;
        if (shape.progressive) jpeg_simple_progression(&cinfo);
    });
}

// libjpeg's RGB decode, with its default fancy upsampling or with plain replication.
std::vector<uint8_t> library_decode(const std::vector<uint8_t>& bytes, bool fancy) {
    return test::libjpeg_decode_as(bytes, JCS_RGB, fancy);
}

using Block = std::array<JCOEF, DCTSIZE2>;

// A file's quantised coefficients, component by component, and what frames them.
struct Coefficients {
    int max_h = 0, max_v = 0;
    bool progressive = false;
    unsigned restart_interval = 0;
    struct Component {
        int h = 0, v = 0;
        uint32_t width_in_blocks = 0, height_in_blocks = 0;
        std::vector<Block> blocks;  // height_in_blocks rows of width_in_blocks
        std::vector<uint16_t> table;
    };
    std::vector<Component> components;
};

Coefficients read_coefficients(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
    Coefficients out;
    out.max_h = cinfo.max_h_samp_factor;
    out.max_v = cinfo.max_v_samp_factor;
    out.progressive = cinfo.progressive_mode != 0;
    out.restart_interval = cinfo.restart_interval;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& info = cinfo.comp_info[c];
        Coefficients::Component component;
        component.h = info.h_samp_factor;
        component.v = info.v_samp_factor;
        component.width_in_blocks = info.width_in_blocks;
        component.height_in_blocks = info.height_in_blocks;
        component.table.assign(info.quant_table->quantval, info.quant_table->quantval + DCTSIZE2);
        for (JDIMENSION y = 0; y < info.height_in_blocks; ++y) {
            JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(
                reinterpret_cast<j_common_ptr>(&cinfo), arrays[c], y, 1, FALSE);
            for (JDIMENSION x = 0; x < info.width_in_blocks; ++x) {
                Block block;
                std::memcpy(block.data(), row[0][x], sizeof(JBLOCK));
                component.blocks.push_back(block);
            }
        }
        out.components.push_back(std::move(component));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

bool same_block(const Block& a, const Block& b) {
    return a == b;
}

// The MCUs that a pixel of the layer with alpha != 0 lies in, found pixel by pixel.
std::vector<bool> layer_mcus(const EditLayer& layer, uint32_t mcu_w, uint32_t mcu_h,
                             uint32_t& columns) {
    columns = (layer.width() + mcu_w - 1) / mcu_w;
    const uint32_t rows = (layer.height() + mcu_h - 1) / mcu_h;
    std::vector<bool> touched(size_t(columns) * rows, false);
    for (uint32_t y = 0; y < layer.height(); ++y) {
        for (uint32_t x = 0; x < layer.width(); ++x) {
            if (layer.pixel(x, y)[3] != 0) touched[size_t(y / mcu_h) * columns + x / mcu_w] = true;
        }
    }
    return touched;
}

// The composed picture coded whole with the opened file's tables and sampling, as libjpeg's
// transcoder sets a compressor up: what every touched MCU must hold.
std::vector<uint8_t> composed_with_original_tables(const RgbaImage& composed,
                                                   const std::vector<uint8_t>& original) {
    jpeg_decompress_struct source{};
    jpeg_error_mgr source_errors{};
    source.err = jpeg_std_error(&source_errors);
    jpeg_create_decompress(&source);
    jpeg_mem_src(&source, original.data(), static_cast<unsigned long>(original.size()));
    jpeg_read_header(&source, TRUE);
    // The composed picture has the opened file's size, which the parameters copied from it set.
    std::vector<uint8_t> bytes = test::libjpeg_compress(composed, [&](jpeg_compress_struct& cinfo) {
        jpeg_copy_critical_parameters(&source, &cinfo);
        cinfo.in_color_space = JCS_EXT_RGBX;
        cinfo.input_components = 4;
    });
    jpeg_destroy_decompress(&source);
    return bytes;
}

RgbaImage composed_picture(const Document& doc) {
    ComposedBands bands(*doc.source_image, *doc.edit_layer, AlphaChannel::Dropped);
    return bands.whole();
}

struct Case {
    const char* name;
    FileShape shape;
    uint32_t width, height;
    PixelRect rect;  // marked with the rectangle tool
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class KeptJpegCases : public ::testing::TestWithParam<Case> {};

TEST_P(KeptJpegCases, KeepsUntouchedMcusAndDecodesAsTheOriginalOutsideTouchedOnes) {
    const Case& c = GetParam();
    const std::vector<uint8_t> original = encode_reference(photo(c.width, c.height, 1), c.shape);
    std::string error;
    std::optional<RgbaImage> decoded = decode_jpeg(original, error);
    ASSERT_TRUE(decoded) << error;
    Document doc;
    ASSERT_TRUE(open_picture(doc, std::move(*decoded)));
    mosaic_rectangle(doc, {c.rect.x0, c.rect.y0}, {c.rect.x1, c.rect.y1}, 12);

    const auto shared = std::make_shared<const std::vector<uint8_t>>(original);
    bool kept = false;
    const std::optional<std::vector<uint8_t>> saved = encode_document_for_saving(
        doc, {}, MetadataChoice::Essential, "jpg", error, {}, shared, &kept);
    ASSERT_TRUE(saved) << error;
    ASSERT_TRUE(kept);

    const Coefficients before = read_coefficients(original);
    const Coefficients after = read_coefficients(*saved);
    const Coefficients expected =
        read_coefficients(composed_with_original_tables(composed_picture(doc), original));
    EXPECT_EQ(after.progressive, before.progressive);
    EXPECT_EQ(after.restart_interval, before.restart_interval);
    ASSERT_EQ(after.components.size(), before.components.size());
    const uint32_t mcu_w = uint32_t(before.max_h) * 8, mcu_h = uint32_t(before.max_v) * 8;
    uint32_t columns = 0;
    const std::vector<bool> touched = layer_mcus(*doc.edit_layer, mcu_w, mcu_h, columns);
    size_t touched_count = 0, kept_count = 0;
    for (size_t i = 0; i < touched.size(); ++i)
        (touched[i] ? touched_count : kept_count) += 1;
    ASSERT_GT(touched_count, 0u);
    ASSERT_GT(kept_count, 0u);

    for (size_t k = 0; k < before.components.size(); ++k) {
        const Coefficients::Component& b = before.components[k];
        const Coefficients::Component& a = after.components[k];
        ASSERT_EQ(a.h, b.h);
        ASSERT_EQ(a.v, b.v);
        ASSERT_EQ(a.table, b.table) << "the file's own quantisation table";
        ASSERT_EQ(a.blocks.size(), b.blocks.size());
        size_t kept_wrong = 0, touched_wrong = 0;
        for (uint32_t by = 0; by < b.height_in_blocks; ++by) {
            for (uint32_t bx = 0; bx < b.width_in_blocks; ++bx) {
                const size_t i = size_t(by) * b.width_in_blocks + bx;
                const bool in_touched = touched[size_t(by / b.v) * columns + bx / b.h];
                const Block& want = in_touched ? expected.components[k].blocks[i] : b.blocks[i];
                if (!same_block(a.blocks[i], want)) ++(in_touched ? touched_wrong : kept_wrong);
            }
        }
        EXPECT_EQ(kept_wrong, 0u) << "component " << k << ": blocks of untouched MCUs changed";
        EXPECT_EQ(touched_wrong, 0u)
            << "component " << k << ": blocks of touched MCUs not coded from the composed picture";
    }

    // The decodes: with plain replication exact outside the touched MCUs; with libjpeg's
    // default smoothing of subsampled colour, exact outside them and the one pixel beside them
    // in each subsampled direction.
    int reach_x = 0, reach_y = 0;
    for (const Coefficients::Component& component : before.components) {
        if (component.h < before.max_h) reach_x = 1;
        if (component.v < before.max_v) reach_y = 1;
    }
    for (const bool fancy : {false, true}) {
        const std::vector<uint8_t> want = library_decode(original, fancy);
        const std::vector<uint8_t> got = library_decode(*saved, fancy);
        const int rx = fancy ? reach_x : 0, ry = fancy ? reach_y : 0;
        size_t differing = 0, compared = 0;
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                bool near_touched = false;
                for (int dy = -ry; dy <= ry && !near_touched; ++dy) {
                    for (int dx = -rx; dx <= rx && !near_touched; ++dx) {
                        const int64_t nx = int64_t(x) + dx, ny = int64_t(y) + dy;
                        if (nx < 0 || ny < 0 || nx >= c.width || ny >= c.height) continue;
                        near_touched = touched[size_t(ny / mcu_h) * columns + size_t(nx / mcu_w)];
                    }
                }
                if (near_touched) continue;
                ++compared;
                const size_t at = (size_t(y) * c.width + x) * 3;
                if (std::memcmp(&want[at], &got[at], 3) != 0) ++differing;
            }
        }
        EXPECT_GT(compared, 0u);
        EXPECT_EQ(differing, 0u) << (fancy ? "fancy" : "plain") << " upsampling";
    }

    // No larger than the original but for a few percent: the same coefficients outside the
    // mask, Huffman tables made for them (a mosaic codes smaller than what it hides).
    EXPECT_LE(saved->size(), original.size() * 103 / 100);
}

constexpr FileShape k444{{1, 1, 1}, {1, 1, 1}};
constexpr FileShape k422{{2, 1, 1}, {1, 1, 1}};
constexpr FileShape k420{{2, 1, 1}, {2, 1, 1}};
constexpr FileShape k440{{1, 1, 1}, {2, 1, 1}};
constexpr FileShape kGrey{{1, 1, 1}, {1, 1, 1}, true};
constexpr FileShape k420Restarts{{2, 1, 1}, {2, 1, 1}, false, 5};
constexpr FileShape k420Progressive{{2, 1, 1}, {2, 1, 1}, false, 0, true};
constexpr FileShape k444ProgressiveRestarts{{1, 1, 1}, {1, 1, 1}, false, 7, true};
// Luma at half the chroma's rate: the MCU is set by the largest factor, whichever component.
constexpr FileShape kChromaDense{{1, 2, 2}, {1, 2, 2}};

INSTANTIATE_TEST_SUITE_P(
    Samplings, KeptJpegCases,
    ::testing::Values(
        // Rectangles exactly on MCU edges, across them, and at a picture edge that cuts MCUs.
        Case{"s444_on_edges", k444, 160, 96, {16, 24, 64, 56}},
        Case{"s444_across", k444, 157, 99, {13, 21, 67, 50}},
        Case{"s422_on_edges", k422, 160, 96, {32, 16, 80, 48}},
        Case{"s422_at_picture_edge", k422, 203, 141, {150, 100, 203, 141}},
        Case{"s420_on_edges", k420, 160, 128, {32, 32, 96, 64}},
        Case{"s420_across", k420, 203, 141, {17, 15, 49, 47}},
        Case{"s420_at_picture_edge", k420, 203, 141, {190, 130, 203, 141}},
        Case{"s440_across", k440, 130, 150, {20, 9, 50, 40}},
        Case{"grey_across", kGrey, 131, 77, {3, 3, 40, 30}},
        Case{"s420_restarts", k420Restarts, 203, 141, {40, 60, 100, 90}},
        Case{"s420_progressive", k420Progressive, 203, 141, {40, 60, 100, 90}},
        Case{"s444_progressive_restarts", k444ProgressiveRestarts, 157, 99, {0, 0, 30, 20}},
        Case{"chroma_dense", kChromaDense, 150, 100, {20, 20, 50, 50}},
        // A large picture is coded in bands of MCU rows; this area crosses from one to the next.
        Case{"s420_two_bands", k420, 1024, 2100, {100, 1000, 300, 1100}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Two opened files that differ only inside MCUs the layer covers completely give the same
// saved file: nothing of what lay under the mask reaches it, in any component or block.
TEST(KeptJpeg, NothingUnderTheMaskReachesTheFile) {
    for (const FileShape& shape : {k420, k422, k420Progressive}) {
        const PixelRect rect{32, 16, 96, 80};  // whole 16 x 16 MCUs
        RgbaImage first = photo(160, 128, 2);
        RgbaImage second = first;
        const RgbaImage other = photo(160, 128, 7);
        for (int32_t y = rect.y0; y < rect.y1; ++y) {
            std::memcpy(&second.pixels[second.offset(uint32_t(rect.x0), uint32_t(y))],
                        &other.pixels[other.offset(uint32_t(rect.x0), uint32_t(y))],
                        size_t(rect.x1 - rect.x0) * 4);
        }
        std::vector<std::vector<uint8_t>> saved;
        for (const RgbaImage* picture : {&first, &second}) {
            const std::vector<uint8_t> original = encode_reference(*picture, shape);
            std::string error;
            std::optional<RgbaImage> decoded = decode_jpeg(original, error);
            ASSERT_TRUE(decoded) << error;
            Document doc;
            ASSERT_TRUE(open_picture(doc, std::move(*decoded)));
            // An opaque grey over the rectangle: the same layer over both.
            std::vector<uint8_t> grey(size_t(rect.x1 - rect.x0) * 4, 128);
            for (int32_t y = rect.y0; y < rect.y1; ++y)
                doc.edit_layer->write_row(uint32_t(rect.x0), uint32_t(y), grey.data(),
                                          uint32_t(rect.x1 - rect.x0));
            bool kept = false;
            auto bytes = encode_document_for_saving(
                doc, {}, MetadataChoice::Essential, "jpeg", error, {},
                std::make_shared<const std::vector<uint8_t>>(original), &kept);
            ASSERT_TRUE(bytes && kept) << error;
            saved.push_back(std::move(*bytes));
        }
        EXPECT_NE(encode_reference(first, shape), encode_reference(second, shape));
        EXPECT_EQ(saved[0], saved[1]) << "the two saves differ: the masked area leaks";
    }
}

// Nothing marked keeps every coefficient; everything marked codes every MCU afresh.
TEST(KeptJpeg, NoMarkKeepsTheWholeFileAndAWholeMarkRecodesAll) {
    const std::vector<uint8_t> original = encode_reference(photo(203, 141, 3), k420Progressive);
    std::string error;
    std::optional<RgbaImage> decoded = decode_jpeg(original, error);
    ASSERT_TRUE(decoded);
    Document doc;
    ASSERT_TRUE(open_picture(doc, std::move(*decoded)));
    const auto shared = std::make_shared<const std::vector<uint8_t>>(original);
    bool kept = false;
    auto untouched = encode_document_for_saving(doc, {}, MetadataChoice::Essential, "jpg", error,
                                                {}, shared, &kept);
    ASSERT_TRUE(untouched && kept);
    EXPECT_EQ(library_decode(*untouched, true), library_decode(original, true));

    mosaic_rectangle(doc, {0, 0}, {203, 141}, 10);
    auto whole = encode_document_for_saving(doc, {}, MetadataChoice::Essential, "jpg", error, {},
                                            shared, &kept);
    ASSERT_TRUE(whole && kept);
    const Coefficients got = read_coefficients(*whole);
    const Coefficients want =
        read_coefficients(composed_with_original_tables(composed_picture(doc), original));
    for (size_t k = 0; k < got.components.size(); ++k) {
        ASSERT_EQ(got.components[k].blocks.size(), want.components[k].blocks.size());
        for (size_t i = 0; i < got.components[k].blocks.size(); ++i)
            ASSERT_TRUE(same_block(got.components[k].blocks[i], want.components[k].blocks[i]));
    }
}

// None of the opened file's own markers (a comment, an Exif block that may hold a thumbnail
// of the unmarked picture) reaches the saved file: it carries what every saved JPEG carries.
TEST(KeptJpeg, CarriesNoMarkerOfTheOpenedFile) {
    const std::vector<uint8_t> plain = encode_reference(photo(96, 64, 6), k420);
    const std::string secret = "a secret comment";
    std::vector<uint8_t> marked(plain.begin(), plain.begin() + 2);
    for (const uint8_t marker : {uint8_t(0xFE), uint8_t(0xE1)}) {  // COM, APP1
        marked.insert(marked.end(), {0xFF, marker, 0, uint8_t(secret.size() + 2)});
        marked.insert(marked.end(), secret.begin(), secret.end());
    }
    marked.insert(marked.end(), plain.begin() + 2, plain.end());
    std::string error;
    std::optional<RgbaImage> decoded = decode_jpeg(marked, error);
    ASSERT_TRUE(decoded) << error;
    Document doc;
    ASSERT_TRUE(open_picture(doc, std::move(*decoded)));
    mosaic_rectangle(doc, {8, 8}, {40, 30}, 8);
    bool kept = false;
    const auto saved =
        encode_document_for_saving(doc, {}, MetadataChoice::Essential, "jpg", error, {},
                                   std::make_shared<const std::vector<uint8_t>>(marked), &kept);
    ASSERT_TRUE(saved && kept) << error;
    EXPECT_EQ(std::search(saved->begin(), saved->end(), secret.begin(), secret.end()),
              saved->end());
    // Markers up to the first scan: the JFIF header and the tables and frame, nothing else.
    for (size_t at = 2; at + 4 <= saved->size() && (*saved)[at + 1] != 0xDA;) {
        const uint8_t marker = (*saved)[at + 1];
        EXPECT_TRUE(marker == 0xE0 || marker == 0xDB || marker == 0xC4 || marker == 0xDD ||
                    (marker >= 0xC0 && marker <= 0xC2))
            << "marker " << int(marker);
        at += 2 + (size_t((*saved)[at + 2]) << 8 | (*saved)[at + 3]);
    }
}

// Where the coefficients cannot serve, the save is today's: the same bytes as a save without
// the opened file, and nothing claims it was kept.
TEST(KeptJpeg, OtherwiseTheUsualSave) {
    const RgbaImage picture = photo(120, 80, 4);
    std::string error;
    struct Other {
        const char* what;
        std::vector<uint8_t> original;
        std::string extension;
    };
    std::vector<Other> others;
    others.push_back({"a PNG save", encode_reference(picture, k420), "png"});
    others.push_back({"another size", encode_reference(photo(121, 80, 4), k420), "jpg"});
    others.push_back({"not a JPEG", std::vector<uint8_t>(500, 0x42), "jpg"});
    std::vector<uint8_t> cut = encode_reference(picture, k420);
    cut.resize(cut.size() / 2);
    others.push_back({"a cut file", cut, "jpg"});
    // A zero step in a quantisation table decodes (the decoder multiplies) but would make the
    // compressor divide by zero.
    std::vector<uint8_t> zero_step = encode_reference(picture, k420);
    for (size_t at = 2; at + 4 < zero_step.size(); ++at) {
        if (zero_step[at] == 0xFF && zero_step[at + 1] == 0xDB) {
            zero_step[at + 4 + 1 + 63] = 0;  // the last step of the first table
            break;
        }
    }
    others.push_back({"a zero quantisation step", zero_step, "jpg"});
    for (const Other& other : others) {
        SCOPED_TRACE(other.what);
        Document doc;
        ASSERT_TRUE(open_picture(doc, picture));
        mosaic_rectangle(doc, {10, 10}, {50, 40}, 8);
        bool kept = true;
        auto with = encode_document_for_saving(
            doc, {}, MetadataChoice::Essential, other.extension, error, {},
            std::make_shared<const std::vector<uint8_t>>(other.original), &kept);
        auto without =
            encode_document_for_saving(doc, {}, MetadataChoice::Essential, other.extension, error);
        ASSERT_TRUE(with && without) << error;
        EXPECT_FALSE(kept);
        EXPECT_EQ(*with, *without);
    }
}

// Opening keeps the file for the save only while its decode is the picture: a file turned by
// its Exif orientation on opening is saved as any other.
TEST(KeptJpeg, OpeningAndSavingAFile) {
    const std::filesystem::path dir = test::scratch_directory();
    const std::vector<uint8_t> plain = encode_reference(photo(96, 64, 5), k420);
    // The same file with an Exif block whose orientation says "turn 90 degrees clockwise".
    const uint8_t exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0,    0,    'M', 'M',
                            0,    0x2A, 0,    0,    0,   8,   0,   1,   0x01, 0x12, 0,   3,
                            0,    0,    0,    1,    0,   6,   0,   0,   0,    0,    0,   0};
    std::vector<uint8_t> turned(plain.begin(), plain.begin() + 2);
    turned.insert(turned.end(), std::begin(exif), std::end(exif));
    turned.insert(turned.end(), plain.begin() + 2, plain.end());
    for (const auto& [name, bytes, expect_kept] :
         {std::tuple{"plain.JPG", plain, true}, std::tuple{"turned.jpg", turned, false}}) {
        SCOPED_TRACE(name);
        const std::filesystem::path in = dir / name;
        FILE* file = std::fopen(in.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        OpenResult opened = read_picture_file(in);
        ASSERT_TRUE(std::holds_alternative<OpenedPicture>(opened));
        OpenedPicture& picture = std::get<OpenedPicture>(opened);
        EXPECT_EQ(picture.original_jpeg != nullptr, expect_kept);
        if (!expect_kept) {
            EXPECT_EQ(picture.picture.width, 64u) << "the turn was applied";
        }
        Document doc;
        ASSERT_TRUE(open_picture(doc, std::move(picture.picture)));
        mosaic_rectangle(doc, {8, 8}, {40, 30}, 8);
        const SaveResult saved =
            save_picture(doc, {}, MetadataChoice::Essential, dir / (std::string("out-") + name), {},
                         picture.original_jpeg);
        ASSERT_TRUE(std::holds_alternative<SavedPicture>(saved));
        EXPECT_EQ(std::get<SavedPicture>(saved).jpeg_kept, expect_kept);
    }
}

}  // namespace
}  // namespace pixveil
