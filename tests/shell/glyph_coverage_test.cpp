// The character set the font atlas is built for.
#include "shell/glyph_coverage.h"

#include <gtest/gtest.h>

#include "ui/interface_texts.h"

namespace pixveil {
namespace {

TEST(DecodeUtf8, DecodesValidTextAndSkipsBrokenSequences) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u32string expected;
    };
    const std::vector<Case> cases = {
        {"ASCII", "a.png", U"a.png"},
        {"two, three and four bytes", "\xC3\xA9\xE5\x86\x99\xF0\x9F\x93\xB7", U"é写📷"},
        // a stray continuation byte is dropped, the rest kept
        {"stray continuation",
         "a\x80"
         "b",
         U"ab"},
        // an overlong encoding of '/' must not turn into '/'
        {"overlong", "\xC0\xAF", U""},
        // a UTF-16 surrogate is not a character
        {"surrogate", "\xED\xA0\x80z", U"z"},
        // a sequence cut off by the end of the text
        {"truncated at the end", "x\xE5\x86", U"x"},
        // a lead byte followed by a non-continuation byte
        {"interrupted",
         "\xE5"
         "a",
         U"a"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", U""},
    };
    for (const Case& c : cases) {
        const std::vector<char32_t> got = decode_utf8(c.bytes);
        EXPECT_EQ(std::u32string(got.begin(), got.end()), c.expected) << c.what;
    }
}

TEST(GlyphCoverage, StartsWithEveryInterfaceText) {
    GlyphCoverage coverage;
    for (std::string_view text : kInterfaceTexts) {
        for (char32_t cp : decode_utf8(text))
            EXPECT_TRUE(coverage.contains(cp)) << text;
    }
    EXPECT_TRUE(coverage.contains(U'A'));
    EXPECT_TRUE(coverage.contains(U'ア'));   // kana are all there
    EXPECT_FALSE(coverage.contains(U'写'));  // kanji only when a text needs them
}

TEST(GlyphCoverage, ReportsNewCharactersOnce) {
    GlyphCoverage coverage;
    EXPECT_FALSE(coverage.add_text("photo_01.png"));  // all present already
    EXPECT_TRUE(coverage.add_text("写真.png"));
    EXPECT_TRUE(coverage.contains(U'写'));
    EXPECT_FALSE(coverage.add_text("写真.png"));
    // characters the 16-bit atlas cannot hold, and control characters, are never added
    EXPECT_FALSE(coverage.add_text("\xF0\x9F\x93\xB7\n\t"));
}

TEST(GlyphCoverage, RangesAreSortedInclusivePairsEndingInZero) {
    GlyphCoverage coverage;
    coverage.add_text("写");  // U+5199, alone
    const std::vector<uint16_t> ranges = coverage.ranges();
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.back(), 0);
    ASSERT_EQ(ranges.size() % 2, 1u);
    EXPECT_EQ(ranges[0], 0x20);
    EXPECT_EQ(ranges[1], 0x7E);  // ASCII is one run
    bool single = false;
    for (size_t i = 0; i + 1 < ranges.size(); i += 2) {
        EXPECT_LE(ranges[i], ranges[i + 1]);
        // consecutive runs never touch, or they would have been merged
        if (i >= 2) {
            EXPECT_GT(ranges[i], ranges[i - 1] + 1);
        }
        single |= ranges[i] == 0x5199 && ranges[i + 1] == 0x5199;
    }
    EXPECT_TRUE(single);
}

}  // namespace
}  // namespace pixveil
