// Turning recognised text into suggested boxes.
#include "detection/text_detection.h"

#include "detection/recognised_text.h"

#include <algorithm>

namespace pixveil {

namespace {

// A line is kept as text when the OCR is at least this sure of it; a line of a single letter
// or digit (a table's lone "0") needs more, as stray marks in photos read as one letter.
constexpr float kLineConfidence = 40.0f;
// A line of Latin letters and digits up to this many needs kShortLineConfidence: a photo's
// texture reads as two or three letters ("aD", "PH:") at 55-62, while two Japanese characters
// are a name.
constexpr int kShortLine = 3;
constexpr float kShortLineConfidence = 65.0f;
constexpr float kSingleCharacterConfidence = 65.0f;
// A lone letter or kana is more often a photo's texture than a lone digit is.
constexpr float kSingleLetterConfidence = 85.0f;
// Lines that are less than 60 % letters and digits need this much.
constexpr float kMarksConfidence = 85.0f;

PixelRect whole_picture(const RgbaImage& picture) {
    return {0, 0, int32_t(picture.width), int32_t(picture.height)};
}

DetectionResult boxes_or_failure(const RecognisedPage& page, std::vector<PixelRect> boxes) {
    if (page.outcome != DetectionOutcome::Found) return {page.outcome, {}, page.detail};
    return {DetectionOutcome::Found, std::move(boxes), {}};
}

// Words further apart than this many times the line's height belong to different columns
// (a sidebar and a message, the cells of a table row): each part gets a box of its own.
constexpr int32_t kColumnGap = 3;

// The boxes of a line, one per part between column gaps: the symbols' boxes united, reaching
// a little beyond them, but never past the OCR's line box, which takes in rules and cell
// borders touching the text (a table's row lines).
void add_line_boxes(const RecognisedLine& line, std::vector<PixelRect>& boxes) {
    PixelRect all;
    for (const RecognisedSymbol& symbol : line.symbols)
        all = united(all, symbol.box);
    if (all.empty()) {
        boxes.push_back(line.box);
        return;
    }
    const bool down = runs_down(line);
    // The characters' typical size across the line: the median, so that a stray tall mark
    // read into the line does not widen the gaps between columns.
    std::vector<int32_t> sizes;
    for (const RecognisedSymbol& symbol : line.symbols)
        sizes.push_back(down ? symbol.box.width() : symbol.box.height());
    std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(sizes.size() / 2), sizes.end());
    const int32_t size = std::max(1, sizes[sizes.size() / 2]);
    const auto finish = [&](PixelRect part) {
        const PixelRect reach = down ? PixelRect{part.x0 - size / 4, part.y0 - size / 2,
                                                 part.x1 + size / 4, part.y1 + size / 2}
                                     : PixelRect{part.x0 - size / 2, part.y0 - size / 4,
                                                 part.x1 + size / 2, part.y1 + size / 4};
        boxes.push_back(intersected(line.box, reach));
    };
    PixelRect part;
    for (const RecognisedSymbol& symbol : line.symbols) {
        const int32_t gap = down ? symbol.box.y0 - part.y1 : symbol.box.x0 - part.x1;
        if (!part.empty() && symbol.word_start && gap > kColumnGap * size) {
            finish(part);
            part = {};
        }
        part = united(part, symbol.box);
    }
    finish(part);
}

}  // namespace

std::vector<PixelRect> merged_boxes(std::vector<PixelRect> boxes) {
    // Two boxes are one when their overlap is a good part of the smaller one: the same line
    // read from two copies, or a line and a piece of it. Lines above one another only touch
    // at their margins.
    const auto same = [](const PixelRect& a, const PixelRect& b) {
        const PixelRect both = intersected(a, b);
        const int64_t smaller =
            std::min(int64_t(a.width()) * a.height(), int64_t(b.width()) * b.height());
        return !both.empty() && 10 * int64_t(both.width()) * both.height() >= 3 * smaller;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                if (!same(boxes[i], boxes[j])) continue;
                boxes[i] = united(boxes[i], boxes[j]);
                boxes.erase(boxes.begin() + std::ptrdiff_t(j));
                changed = true;
                j = i;
            }
    }
    std::sort(boxes.begin(), boxes.end(), [](const PixelRect& a, const PixelRect& b) {
        return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
    });
    return boxes;
}

std::vector<PixelRect> text_line_boxes(const RecognisedPage& page, PixelRect bounds) {
    std::vector<PixelRect> boxes;
    for (const RecognisedLine& line : page.lines) {
        int letters = 0, digits = 0, characters = 0, japanese = 0, run = 0, longest_run = 0;
        char32_t previous = 0;
        for (const RecognisedSymbol& symbol : line.symbols)
            for (char32_t c : decode_utf8(symbol.text)) {
                ++characters;
                letters += is_letter_or_digit(c);
                digits += c >= U'0' && c <= U'9';
                japanese += c >= 0x3040 && c <= 0x9FFF;
                run = c == previous ? run + 1 : 1;
                if (!(c >= U'0' && c <= U'9')) longest_run = std::max(longest_run, run);
                previous = c;
            }
        if (letters == 0) continue;
        if (line.confidence < (letters > kShortLine || japanese > 0 ? kLineConfidence
                               : letters > 1                        ? kShortLineConfidence
                               : digits == 1                        ? kSingleCharacterConfidence
                                                                    : kSingleLetterConfidence))
            continue;
        // The same mark over and over ("ニーーーーー", "======") is a texture or a rule.
        if (longest_run >= 3 && line.confidence < kMarksConfidence) continue;
        // Mostly marks ("ト 。 2 | = > |"): a texture read as text, unless read surely.
        if (5 * letters < 3 * characters && line.confidence < kMarksConfidence) continue;
        add_line_boxes(line, boxes);
    }
    for (PixelRect& box : boxes)
        box = widened(box, bounds);
    std::erase_if(boxes, [](const PixelRect& box) { return box.empty(); });
    return merged_boxes(std::move(boxes));
}

std::vector<PixelRect> phrase_boxes(const RecognisedPage& page, std::string_view phrase,
                                    PixelRect bounds) {
    std::u32string wanted;
    for (char32_t c : decode_utf8(phrase))
        if (!is_space(c)) wanted.push_back(fold_character(c));
    std::vector<PixelRect> boxes;
    if (wanted.empty()) return boxes;

    for (const RecognisedLine& line : page.lines) {
        // The line's characters, folded, each with the symbol it came from.
        std::u32string text;
        std::vector<size_t> symbol_of;
        for (size_t s = 0; s < line.symbols.size(); ++s)
            for (char32_t c : decode_utf8(line.symbols[s].text)) {
                if (is_space(c)) continue;
                text.push_back(fold_character(c));
                symbol_of.push_back(s);
            }
        for (size_t at = text.find(wanted); at != std::u32string::npos;
             at = text.find(wanted, at + wanted.size())) {
            const PixelRect box = widened(
                symbols_box(line, symbol_of[at], symbol_of[at + wanted.size() - 1]), bounds);
            if (!box.empty()) boxes.push_back(box);
        }
    }
    return merged_boxes(std::move(boxes));
}

DetectionResult detect_text_lines(const RgbaImage& picture, const CancelFlag& cancel) {
    const RecognisedPage page = recognise_text(picture, cancel);
    return boxes_or_failure(page, text_line_boxes(page, whole_picture(picture)));
}

DetectionResult find_phrase(const RgbaImage& picture, std::string_view phrase,
                            const CancelFlag& cancel) {
    const RecognisedPage page = recognise_text(picture, cancel);
    return boxes_or_failure(page, phrase_boxes(page, phrase, whole_picture(picture)));
}

}  // namespace pixveil
