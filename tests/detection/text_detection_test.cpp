// Text suggestions: the boxes made from recognised text (on pages built by hand), and the OCR
// on a generated screenshot whose lines and their places are known.
#include "detection/text_detection.h"

#include <gtest/gtest.h>

#include "detection_test_support.h"

namespace pixveil {
namespace {

// A line whose characters are 10 pixels wide, starting at x0 on row band [y0, y0 + 20).
RecognisedLine line_of(const std::vector<std::string>& characters, int32_t x0, int32_t y0,
                       float confidence = 90) {
    RecognisedLine line{{x0, y0, x0, y0 + 20}, confidence, {}};
    int32_t x = x0;
    for (const std::string& c : characters) {
        line.symbols.push_back({c, {x, y0, x + 10, y0 + 20}});
        x += 10;
    }
    line.box.x1 = x;
    return line;
}

std::vector<std::string> split(std::string_view ascii) {
    std::vector<std::string> out;
    for (char c : ascii)
        out.emplace_back(1, c);
    return out;
}

const PixelRect kBounds{0, 0, 1000, 1000};

TEST(PhraseBoxes, FindsEveryOccurrenceAsTheUnionOfItsCharacters) {
    RecognisedPage page;
    page.lines.push_back(line_of(split("To:Hanako<hanako@example.com>"), 100, 100));
    page.lines.push_back(line_of(split("HANAKOhanako"), 100, 200));
    const int32_t m = kTextBoxMargin;
    struct Case {
        const char* rule;
        std::string phrase;
        std::vector<PixelRect> boxes;
    } cases[] = {
        // Case is ignored and a word inside a longer one (an address) is found too.
        {"case and inside words",
         "hanako",
         {{130 - m, 100 - m, 190 + m, 120 + m},
          {200 - m, 100 - m, 260 + m, 120 + m},
          {100 - m, 200 - m, 160 + m, 220 + m},
          {160 - m, 200 - m, 220 + m, 220 + m}}},
        // Spaces in the typed phrase are ignored, as the OCR may split or join at dots.
        {"spaces ignored", "example .com", {{270 - m, 100 - m, 380 + m, 120 + m}}},
        // Full-width letters typed by an input method match their ASCII forms.
        {"full width",
         "\xEF\xBC\xA8\xEF\xBC\xA1\xEF\xBC\xAE\xEF\xBC\xA1\xEF\xBC\xAB\xEF\xBC\xAF"
         "<",
         {{130 - m, 100 - m, 200 + m, 120 + m}}},
        {"absent", "taro", {}},
        {"only spaces", "   ", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(phrase_boxes(page, c.phrase, kBounds), c.boxes) << c.rule;
    }
}

TEST(PhraseBoxes, MatchesJapaneseAndStaysInsideThePicture) {
    RecognisedPage page;
    page.lines.push_back(line_of({"山", "田", " ", "花", "子"}, 0, 0));
    // The margin is cut at the picture's edge.
    EXPECT_EQ(phrase_boxes(page, "山田花子", {0, 0, 45, 21}),
              (std::vector<PixelRect>{{0, 0, 45, 21}}));
    EXPECT_EQ(phrase_boxes(page, "花子", kBounds),
              (std::vector<PixelRect>{
                  {30 - kTextBoxMargin, 0, 50 + kTextBoxMargin, 20 + kTextBoxMargin}}));
}

// The OCR's symbol boxes are estimates, often narrower than the glyphs: a match reaches to its
// neighbours and across the whole line, so no part of its first or last letter shows.
TEST(PhraseBoxes, CoversTheGlyphsBetweenTheNeighboursOfTheMatch) {
    RecognisedLine across{{100, 96, 190, 124}, 90, {}};
    // "k.tanaka@": 6 px boxes every 10 px, the line taller than its letters
    int32_t x = 100;
    for (const std::string& c : split("k.tanaka@")) {
        across.symbols.push_back({c, {x + 2, 100, x + 8, 120}});
        x += 10;
    }
    RecognisedLine down{{400, 100, 424, 220}, 90, {}};
    int32_t y = 100;
    for (const char* c : {"東", "京", "都", "港", "区"}) {
        down.symbols.push_back({c, {402, y + 3, 422, y + 20}});
        y += 24;
    }
    // A name far to the right of the text before it (a table's next column).
    RecognisedLine columns{{100, 300, 440, 320}, 90, {}};
    columns.symbols.push_back({"7", {100, 300, 110, 320}});
    for (const std::string& c : split("sato")) {
        const int32_t at = 400 + 10 * int32_t(columns.symbols.size() - 1);
        columns.symbols.push_back({c, {at, 300, at + 10, 320}});
    }
    RecognisedPage page;
    page.lines = {across, down, columns};
    const int32_t m = kTextBoxMargin;
    struct Case {
        const char* rule;
        const char* phrase;
        PixelRect box;
    } cases[] = {
        {"inside a longer word: from the end of '.' to the start of '@'",
         "tanaka",
         {118 - m, 96 - m, 182 + m, 124 + m}},
        {"at the line's start: to the line's own edge", "k.t", {100 - m, 96 - m, 132 + m, 124 + m}},
        {"down a vertical line", "京都", {400 - m, 120 - m, 424 + m, 175 + m}},
        {"a far neighbour does not pull the box", "sato", {380 - m, 300 - m, 440 + m, 320 + m}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(phrase_boxes(page, c.phrase, kBounds), std::vector<PixelRect>{c.box}) << c.rule;
    }
}

TEST(TextLineBoxes, KeepsConfidentLinesWithLettersOrDigits) {
    RecognisedPage page;
    page.lines.push_back(line_of(split("ID 0042"), 10, 10));     // kept
    page.lines.push_back(line_of(split("Blurry"), 10, 50, 20));  // too unsure: dropped
    page.lines.push_back(line_of(split("|.,-'"), 10, 90));       // marks only: dropped
    page.lines.push_back(line_of({"名", "前"}, 10, 130));        // Japanese letters count
    const int32_t m = kTextBoxMargin;
    EXPECT_EQ(text_line_boxes(page, kBounds),
              (std::vector<PixelRect>{{10 - m, 10 - m, 80 + m, 30 + m},
                                      {10 - m, 130 - m, 30 + m, 150 + m}}));
}

// ---- The OCR on a generated screenshot

// Where make_screenshot.sh writes its lines (baseline positions, so boxes are checked to hold
// each line's ink area rather than to equal it).
struct KnownLine {
    const char* text;
    PixelRect ink;  // a box every glyph of the line lies in
};
const KnownLine kLines[] = {
    {"From: Hanako Yamada <hanako.yamada@example.com>", {340, 40, 900, 68}},
    {"To: Taro Suzuki <taro@example.org>", {340, 80, 760, 108}},
    {"Subject: Meeting notes for the quarterly review", {340, 120, 900, 148}},
    {"Account number 0042-7731-9910 is due on 31 December.", {340, 203, 900, 226}},
    {"Please call Hanako Yamada on +81 3 1234 5678 before Friday.", {340, 243, 920, 268}},
    {"Licence plate: ABC 1234", {900, 492, 1300, 530}},
    {"Sent from my phone", {1500, 984, 1700, 1005}},
};

class ScreenshotText : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        picture = new RgbaImage(detection_fixture("screenshot.png"));
        CancelFlag never{false};
        page = new RecognisedPage(recognise_text(*picture, never));
    }
    static void TearDownTestSuite() {
        delete picture;
        delete page;
    }
    static RgbaImage* picture;
    static RecognisedPage* page;
};
RgbaImage* ScreenshotText::picture = nullptr;
RecognisedPage* ScreenshotText::page = nullptr;

TEST_F(ScreenshotText, EveryLineIsSuggestedAndNothingElse) {
    ASSERT_EQ(page->outcome, DetectionOutcome::Found) << page->detail;
    const std::vector<PixelRect> boxes =
        text_line_boxes(*page, {0, 0, int32_t(picture->width), int32_t(picture->height)});
    for (const KnownLine& line : kLines) {
        bool found = false;
        for (const PixelRect& box : boxes)
            found = found || overlap(box, line.ink) > 0.5;
        EXPECT_TRUE(found) << "no suggestion for: " << line.text;
    }
    // Besides the message, only the sidebar's three labels are text.
    EXPECT_LE(boxes.size(), std::size(kLines) + 3);
}

TEST_F(ScreenshotText, TypedWordsAreFoundWhereverTheyStand) {
    const PixelRect bounds{0, 0, int32_t(picture->width), int32_t(picture->height)};
    // "yamada" twice in the From line (name and address) and once in the Please line.
    const auto yamada = phrase_boxes(*page, "YAMADA", bounds);
    EXPECT_EQ(yamada.size(), 3u);
    for (const PixelRect& box : yamada) {
        EXPECT_TRUE(contains(kLines[0].ink, box) || contains(kLines[4].ink, box))
            << box.x0 << "," << box.y0 << "," << box.x1 << "," << box.y1;
        EXPECT_LT(box.width(), 110) << "a box holds more than the word";
    }
    EXPECT_EQ(phrase_boxes(*page, "0042-7731", bounds).size(), 1u);
    EXPECT_TRUE(phrase_boxes(*page, "Pixveil", bounds).empty());
}

TEST(TextDetection, ACancelledSearchReportsItAndFindsNothing) {
    const RgbaImage picture = detection_fixture("screenshot.png");
    CancelFlag cancelled{true};
    const DetectionResult result = detect_text_lines(picture, cancelled);
    EXPECT_EQ(result.outcome, DetectionOutcome::Cancelled);
    EXPECT_TRUE(result.boxes.empty());
}

}  // namespace
}  // namespace pixveil
