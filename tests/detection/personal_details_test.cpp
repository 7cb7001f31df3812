// Personal details: the patterns over lines of text as the OCR reads them (what they take,
// whole, and the look-alikes they leave), and the boxes over items the OCR split into words.
#include "detection/personal_details.h"

#include <gtest/gtest.h>

#include "detection/recognised_text.h"
#include "detection_test_support.h"

namespace pixveil {
namespace {

// The texts of the details found in `line`, in order.
std::vector<std::u32string> details_in(const std::u32string& line) {
    std::vector<std::u32string> out;
    for (const DetailMatch& m : find_personal_details(line))
        out.push_back(line.substr(m.first, m.end - m.first));
    return out;
}

TEST(PersonalDetails, FindsEachKindWhole) {
    struct Case {
        const char* rule;
        std::u32string line;
        std::vector<std::u32string> details;
    } cases[] = {
        {"e-mail", U"From: Kenji <k.tanaka@example.co.jp>", {U"k.tanaka@example.co.jp"}},
        {"international phone", U"call +44 20 7946 0958 today", {U"+44 20 7946 0958"}},
        {"Japanese mobile and fixed",
         U"携帯 090-1234-5678 / (03)1234-5678",
         {U"090-1234-5678", U"(03)1234-5678"}},
        {"phone without hyphens", U"TEL 0312345678", {U"0312345678"}},
        {"postal code and address",
         U"〒150-0001 東京都渋谷区神宮前1-2-3",
         {U"〒150-0001", U"東京都渋谷区神宮前1-2-3"}},
        {"a city's address with street numbers", U"大阪市北区梅田3-1-1", {U"大阪市北区梅田3-1-1"}},
        {"street address with town and postcode",
         U"to 221B Baker Street, London NW1 6XE.",
         {U"221B Baker Street, London NW1 6XE"}},
        {"card passing Luhn", U"Card 4111 1111 1111 1111 was charged", {U"4111 1111 1111 1111"}},
        {"account after its label", U"口座番号: 1234567 (普通)", {U"1234567"}},
        {"digit groups", U"Account 0042-7731-9910 is due", {U"0042-7731-9910"}},
        {"URL with a path",
         U"see https://example.jp/order?id=A7F3K9.",
         {U"https://example.jp/order?id=A7F3K9"}},
        {"full-width digits", U"電話 ０３−１２３４−５６７８", {U"０３−１２３４−５６７８"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(details_in(c.line), c.details) << c.rule;
    }
}

TEST(PersonalDetails, LeavesNumbersAndWordsThatIdentifyNoOne) {
    for (const std::u32string line : {
             U"Meeting on 12 May at 10:30, room 4.",
             U"was charged -31,240 yen, 88,000 in total",
             U"Room 1204, see you at 7",
             U"4111 1111 1111 1112",  // sixteen digits failing Luhn, not in groups of four
             U"4111111111111112",
             U"https://example.com",  // a bare site names no one
             U"京都に行きます",
             U"version 1.2.3 of 2024-05-01",
         }) {
        const std::vector<DetailMatch> found = find_personal_details(line);
        EXPECT_TRUE(found.empty()) << std::string(line.begin(), line.end()) << ": "
                                   << (found.empty() ? 0 : found[0].first);
    }
    EXPECT_TRUE(passes_luhn(U"4111 1111 1111 1111"));
    EXPECT_FALSE(passes_luhn(U"4111 1111 1111 1112"));
}

// A line of symbols 10 px wide each, in words.
RecognisedLine words_line(const std::vector<std::string>& words, int32_t y) {
    RecognisedLine line{{100, y, 100, y + 20}, 90, {}};
    int32_t x = 100;
    for (const std::string& word : words) {
        const std::u32string characters = decode_utf8(word);
        for (size_t i = 0; i < characters.size(); ++i) {
            std::string utf8;
            for (size_t k = 0, n = 0; k < word.size(); ++k) {
                // the i-th character's bytes
                const bool lead = (uint8_t(word[k]) & 0xC0) != 0x80;
                if (lead) ++n;
                if (n == i + 1) utf8.push_back(word[k]);
            }
            line.symbols.push_back({utf8, {x, y, x + 10, y + 20}, i == 0});
            x += 10;
        }
        x += 6;
    }
    line.box.x1 = x;
    return line;
}

TEST(PersonalDetails, ABoxCoversTheWholeItemHoweverTheOcrSplitIt) {
    RecognisedPage page;
    // "mail k.tanaka @ example. co.jp", and an address in Japanese words
    page.lines.push_back(words_line({"mail", "k.tanaka", "@", "example.", "co.jp"}, 100));
    page.lines.push_back(words_line({"住所", "東京", "都", "港区", "芝", "5-7"}, 200));
    // the same e-mail read again from another copy: one box
    page.lines.push_back(words_line({"mail", "k.tanaka@example.co.jp"}, 100));
    const int32_t m = kTextBoxMargin;
    const std::vector<PixelRect> boxes = personal_detail_boxes(page, {}, {0, 0, 1000, 1000});
    // "k.tanaka" starts after "mail" and its gap: x = 100 + 40 + 6 = 146, and the address
    // ends at "co.jp" (22 characters and 3 gaps later); the address starts after "住所":
    // 100 + 20 + 6 = 126, and runs to the line's end.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(contains(boxes[0], {146, 100, 146 + 22 * 10 + 3 * 6, 120}));
    EXPECT_GE(boxes[0].x0, 140 - m) << "the box reaches no further than the end of \"mail\"";
    EXPECT_EQ(boxes[0].y0, 100 - m) << "the characters' height, not more";
    EXPECT_TRUE(contains(boxes[1], {126, 200, page.lines[1].box.x1, 220}));
    EXPECT_GE(boxes[1].x0, 120 - m);

    // A typed word is found like a phrase.
    const std::vector<std::string> typed = {"港区"};
    EXPECT_EQ(personal_detail_boxes(page, typed, {0, 0, 1000, 1000}).size(), 2u)
        << "the typed word lies inside the address: one box";
}

}  // namespace
}  // namespace pixveil
