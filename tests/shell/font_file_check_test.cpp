// The font bytes check that keeps unusable files away from the rasteriser.
#include "shell/font_file_check.h"

#include <gtest/gtest.h>

#include "font_test_files.h"

namespace pixveil::test {
namespace {

class FontFileCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!system_japanese_font()) GTEST_SKIP() << "no Japanese font known to fontconfig";
        font = *system_japanese_font();
    }
    std::vector<uint8_t> font;
};

TEST_F(FontFileCheck, AcceptsARealFontAndEachFaceOfACollection) {
    EXPECT_TRUE(is_usable_font(font, 0));
    const std::vector<uint8_t> ttc = collection_of(font, 3);
    for (int face = 0; face < 3; ++face)
        EXPECT_TRUE(is_usable_font(ttc, face)) << face;
}

TEST_F(FontFileCheck, RejectsFacesThatDoNotExist) {
    const std::vector<uint8_t> ttc = collection_of(font, 2);
    // a single font has only face 0
    EXPECT_FALSE(is_usable_font(font, 1));
    // past the end of the collection, and negative
    EXPECT_FALSE(is_usable_font(ttc, 2));
    EXPECT_FALSE(is_usable_font(ttc, -1));
    EXPECT_FALSE(is_usable_font(font, -1));
}

TEST_F(FontFileCheck, RejectsTruncatedCopies) {
    // cut inside the header, inside the table directory, and inside the tables
    for (size_t keep :
         {size_t(0), size_t(3), size_t(11), size_t(12), size_t(40), size_t(200), font.size() / 2}) {
        std::vector<uint8_t> cut(font.begin(), font.begin() + long(keep));
        EXPECT_FALSE(is_usable_font(cut, 0)) << "kept " << keep << " bytes";
    }
    const std::vector<uint8_t> ttc = collection_of(font, 2);
    std::vector<uint8_t> cut_ttc(ttc.begin(), ttc.begin() + 14);  // offsets of the faces cut off
    EXPECT_FALSE(is_usable_font(cut_ttc, 1));
}

TEST(FontFileCheckForeign, RejectsBytesThatAreNoFont) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"a PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H'}},
        {"text", std::vector<uint8_t>(4096, 'a')},
        // a TrueType header that claims 4096 tables in 16 bytes
        {"directory past the end", {0, 1, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // a collection that claims 2^32-1 faces
        {"collection count", {'t', 't', 'c', 'f', 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        // a collection whose face lies beyond the data
        {"face beyond the end", {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0x7F, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(is_usable_font(c.bytes, 0)) << c.what;
}

TEST_F(FontFileCheck, RejectsATableThatReachesPastTheEnd) {
    std::vector<uint8_t> broken = font;
    // make the first table's length run past the file
    const size_t length_at = 12 + 12;
    broken[length_at] = 0x7F;
    EXPECT_FALSE(is_usable_font(broken, 0));
}

}  // namespace
}  // namespace pixveil::test
