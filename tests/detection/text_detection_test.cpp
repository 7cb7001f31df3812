// Text suggestions: the boxes made from recognised text (on pages built by hand), and the OCR
// on a generated screenshot whose lines and their places are known.
#include "detection/text_detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "detection/personal_details.h"
#include "detection_test_support.h"
#include "editing/usable_cores.h"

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

// The OCR's symbol boxes are estimates, often narrower than the glyphs along the line: a match
// reaches to its neighbours, so no part of its first or last letter shows; across the line it
// takes its own characters' height, not the line's.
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
         {118 - m, 100 - m, 182 + m, 120 + m}},
        {"at the line's start: to the line's own edge",
         "k.t",
         {100 - m, 100 - m, 132 + m, 120 + m}},
        {"down a vertical line", "京都", {402 - m, 120 - m, 422 + m, 175 + m}},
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
    page.lines.push_back(line_of({"0"}, 10, 170, 90));           // a lone digit read surely
    page.lines.push_back(line_of({"l"}, 10, 210, 55));           // a stray mark read as a letter
    page.lines.push_back(line_of(split("t.2|=>|>-"), 10, 250, 67));  // a photo's texture
    const int32_t m = kTextBoxMargin;
    EXPECT_EQ(text_line_boxes(page, kBounds),
              (std::vector<PixelRect>{{10 - m, 10 - m, 80 + m, 30 + m},
                                      {10 - m, 130 - m, 30 + m, 150 + m},
                                      {10 - m, 170 - m, 20 + m, 190 + m}}));
}

TEST(TextLineBoxes, OneBoxPerLineAndColumnWhateverTheReadings) {
    RecognisedPage page;
    // A table row read as one line: "7", then far to the right "Sato Aiko" (its words 2 px
    // apart), then "-31,240".
    RecognisedLine row{{10, 10, 600, 30}, 90, {}};
    const auto add_word = [&](const std::string& word, int32_t x) {
        for (size_t i = 0; i < word.size(); ++i)
            row.symbols.push_back({std::string(1, word[i]),
                                   {x + 10 * int32_t(i), 10, x + 10 * int32_t(i + 1), 30},
                                   i == 0});
    };
    add_word("7", 10);
    add_word("Sato", 200);
    add_word("Aiko", 242);
    add_word("-31,240", 530);
    page.lines.push_back(row);
    // The same name read again from another copy, a little taller, and one of its words
    // alone: all one box with the first reading's.
    page.lines.push_back(line_of(split("SatoAiko"), 200, 9));
    page.lines.push_back(line_of(split("Aiko"), 242, 11));
    const int32_t m = kTextBoxMargin;
    // Each part reaches half a character height (10 px) beyond its characters, within the line.
    EXPECT_EQ(text_line_boxes(page, kBounds),
              (std::vector<PixelRect>{{190 - m, 9 - m, 292 + m, 31 + m},
                                      {10 - m, 10 - m, 30 + m, 30 + m},
                                      {520 - m, 10 - m, 600 + m, 30 + m}}));
}

// The contrast picture: dark text on a light page and light text on a dark bubble both come
// out dark on white, and the bubble itself, like the page, comes out white.
TEST(LocalContrast, InkOfEitherPolarityComesOutDarkOnWhite) {
    GreyImage grey{120, 60, std::vector<uint8_t>(120 * 60, 240)};
    const auto fill = [&](PixelRect r, uint8_t value) {
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x)
                grey.pixels[size_t(y) * grey.width + size_t(x)] = value;
    };
    fill({60, 0, 120, 60}, 70);  // the bubble
    for (int32_t x = 10; x < 50; x += 8)
        fill({x, 25, x + 2, 35}, 30);  // dark strokes on the page
    for (int32_t x = 70; x < 110; x += 8)
        fill({x, 25, x + 2, 35}, 250);  // light strokes in the bubble
    const GreyImage out = local_contrast(grey, 12);
    const auto at = [&](int32_t x, int32_t y) { return out.pixels[size_t(y) * out.width + x]; };
    EXPECT_LT(at(10, 30), 100) << "dark stroke";
    EXPECT_LT(at(70, 30), 100) << "light stroke";
    EXPECT_GT(at(30, 8), 230) << "page";
    EXPECT_GT(at(90, 8), 230) << "bubble";
    EXPECT_GT(at(74, 30), 150) << "bubble between strokes";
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

// ---- The OCR on the evaluation set's pictures: the kinds of text a single plain reading
// misses (their boxes from the set's truth.tsv)

PixelRect truth_box(const std::string& picture, const std::string& text) {
    std::ifstream in(std::filesystem::path(PIXVEIL_FIXTURES_DIR) / "detection/eval/truth.tsv");
    for (std::string row; std::getline(in, row);) {
        std::vector<std::string> f;
        std::stringstream cells(row);
        for (std::string cell; std::getline(cells, cell, '\t');)
            f.push_back(cell);
        if (f.size() == 8 && f[0] == picture && f[1] == "line" && f[7] == text)
            return {std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6])};
    }
    ADD_FAILURE() << "no truth for " << text;
    return {};
}

// The share of `box` that the boxes cover.
double covered(const std::vector<PixelRect>& boxes, const PixelRect& box) {
    int64_t inside = 0;
    for (int32_t y = box.y0; y < box.y1; ++y)
        for (int32_t x = box.x0; x < box.x1; ++x)
            inside += std::any_of(boxes.begin(), boxes.end(), [&](const PixelRect& b) {
                return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
            });
    return double(inside) / (double(box.width()) * box.height());
}

TEST(TextDetection, FindsLightOnDarkShadowedAndVerticalText) {
    struct Case {
        const char* rule;
        const char* picture;
        std::vector<std::string> lines;
    } cases[] = {
        {"white on a blue chat bubble", "chat_1x.png", {"My number is 070-1111-2222"}},
        {"in the shadow over a photographed page",
         "page_shadow_1x.png",
         {"From: Kenji Tanaka <k.tanaka@example.co.jp>",
          "please send the parcel to 221B Baker Street, London NW1 6XE."}},
        {"columns of vertical Japanese",
         "vertical_card_1x.png",
         {"株式会社みなと商事", "中村 健太郎", "東京都港区芝五丁目"}},
    };
    CancelFlag never{false};
    for (const Case& c : cases) {
        const RgbaImage picture = detection_fixture(std::string("eval/") + c.picture);
        const DetectionResult result = detect_text_lines(picture, never);
        ASSERT_EQ(result.outcome, DetectionOutcome::Found) << result.detail;
        for (const std::string& line : c.lines) {
            EXPECT_GE(covered(result.boxes, truth_box(c.picture, line)), 0.98)
                << c.rule << ": " << line;
        }
        // nothing much beyond the lines: each box lies within the lines' area widened a little
        const int64_t area = int64_t(picture.width) * picture.height;
        for (const PixelRect& box : result.boxes)
            EXPECT_LT(int64_t(box.width()) * box.height(), area / 10) << c.rule;
    }
}

// The bands and their engines change how fast, never what is found: one core and many give
// the same boxes.
TEST(TextDetection, FindsTheSameOnAnyNumberOfCores) {
    // 1700 x 600 of the dense screen, read three ways: three bands each by their height,
    // four when there are engines for more.
    const RgbaImage screen = detection_fixture("eval/dense_1x.png");
    RgbaImage picture = make_blank_image(1700, 600);
    for (uint32_t y = 0; y < picture.height; ++y)
        std::copy_n(&screen.pixels[screen.offset(0, y)], 1700 * 4,
                    &picture.pixels[picture.offset(0, y)]);
    CancelFlag never{false};
    std::vector<PixelRect> with_one;
    {
        const CoreShare one(1);
        with_one = detect_text_lines(picture, never).boxes;
    }
    const CoreShare many(12);
    EXPECT_EQ(detect_text_lines(picture, never).boxes, with_one);
    EXPECT_FALSE(with_one.empty());
}

// Pictures of any shape are read without a failure: a single pixel, a line of pixels either
// way, and long strips that are cut into many bands.
TEST(TextDetection, ReadsPicturesOfAnyShape) {
    CancelFlag never{false};
    for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{1, 1},
                               {1, 300},
                               {300, 1},
                               {7, 5000},
                               {5000, 7},
                               {40, 2600}}) {
        RgbaImage picture = make_blank_image(w, h);
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            picture.pixels[i] = (i % 4 == 3) ? 255 : uint8_t((i * 37) % 251);
        for (const DetectionResult& result :
             {detect_text_lines(picture, never), detect_personal_details(picture, {}, never)}) {
            EXPECT_EQ(result.outcome, DetectionOutcome::Found) << w << " x " << h;
            for (const PixelRect& box : result.boxes)
                EXPECT_EQ(intersected(box, {0, 0, int32_t(w), int32_t(h)}), box);
        }
    }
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
