// Turning recognised text into suggested boxes.
#include "detection/text_detection.h"

#include <algorithm>

namespace pixveil {

namespace {

// Lines below this mean confidence are mostly textures the OCR tried to read.
constexpr float kLineConfidence = 50.0f;

// Decodes UTF-8; malformed bytes become U+FFFD so they never match a typed letter.
std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = uint8_t(text[i]);
        const int length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;
        if (length == 0 || i + length > text.size()) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = uint8_t(text[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        out.push_back(valid ? c : U'\uFFFD');
        i += valid ? size_t(length) : 1;
    }
    return out;
}

// Case folding for the scripts a typed phrase is likely in; full-width Latin letters and digits
// read as their ASCII forms, as a Japanese input method may type either.
char32_t fold(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) c = c - 0xFF01 + 0x21;
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;     // Latin-1 capitals
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;  // Greek capitals
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic capitals
    return c;
}

bool is_space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == 0x3000;
}

bool is_letter_or_digit(char32_t c) {
    c = fold(c);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0x24F) ||
           (c >= 0x3B1 && c <= 0x44F) || (c >= 0x3040 && c <= 0x9FFF);
}

PixelRect widened(PixelRect box, PixelRect bounds) {
    return intersected({box.x0 - kTextBoxMargin, box.y0 - kTextBoxMargin, box.x1 + kTextBoxMargin,
                        box.y1 + kTextBoxMargin},
                       bounds);
}

PixelRect whole_picture(const RgbaImage& picture) {
    return {0, 0, int32_t(picture.width), int32_t(picture.height)};
}

DetectionResult boxes_or_failure(const RecognisedPage& page, std::vector<PixelRect> boxes) {
    if (page.outcome != DetectionOutcome::Found) return {page.outcome, {}, page.detail};
    return {DetectionOutcome::Found, std::move(boxes), {}};
}

}  // namespace

std::vector<PixelRect> text_line_boxes(const RecognisedPage& page, PixelRect bounds) {
    std::vector<PixelRect> boxes;
    for (const RecognisedLine& line : page.lines) {
        if (line.confidence < kLineConfidence) continue;
        int letters = 0;
        for (const RecognisedSymbol& symbol : line.symbols)
            for (char32_t c : decode_utf8(symbol.text))
                letters += is_letter_or_digit(c);
        if (letters < 2) continue;
        const PixelRect box = widened(line.box, bounds);
        if (!box.empty()) boxes.push_back(box);
    }
    return boxes;
}

std::vector<PixelRect> phrase_boxes(const RecognisedPage& page, std::string_view phrase,
                                    PixelRect bounds) {
    std::u32string wanted;
    for (char32_t c : decode_utf8(phrase))
        if (!is_space(c)) wanted.push_back(fold(c));
    std::vector<PixelRect> boxes;
    if (wanted.empty()) return boxes;

    for (const RecognisedLine& line : page.lines) {
        // The line's characters, folded, each with the symbol it came from.
        std::u32string text;
        std::vector<size_t> symbol_of;
        for (size_t s = 0; s < line.symbols.size(); ++s)
            for (char32_t c : decode_utf8(line.symbols[s].text)) {
                if (is_space(c)) continue;
                text.push_back(fold(c));
                symbol_of.push_back(s);
            }
        for (size_t at = text.find(wanted); at != std::u32string::npos;
             at = text.find(wanted, at + wanted.size())) {
            PixelRect box;
            for (size_t s = symbol_of[at]; s <= symbol_of[at + wanted.size() - 1]; ++s)
                box = united(box, line.symbols[s].box);
            box = widened(box, bounds);
            if (!box.empty()) boxes.push_back(box);
        }
    }
    return boxes;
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
