// The characters of recognised text and the boxes around them, shared by the searches that
// turn text into suggestions (lines, typed phrases, personal details).
#pragma once

#include <string>
#include <string_view>

#include "detection/text_recognition.h"
#include "editing/pixel_geometry.h"

namespace pixveil {

// Pixels added around every text box, so the glyphs' anti-aliased edges are hidden too.
inline constexpr int32_t kTextBoxMargin = 3;

// Decodes UTF-8; malformed bytes become U+FFFD, which matches nothing typed.
std::u32string decode_utf8(std::string_view text);

// Case folding for the scripts a typed phrase is likely in; full-width Latin letters and
// digits read as their ASCII forms, as a Japanese input method may type either.
char32_t fold_character(char32_t c);

bool is_space(char32_t c);
bool is_letter_or_digit(char32_t c);

// The box with kTextBoxMargin around it, clipped to bounds.
PixelRect widened(const PixelRect& box, const PixelRect& bounds);

// Whether a line runs down the page (vertical Japanese) rather than across it.
bool runs_down(const RecognisedLine& line);

// The box of symbols [first, last] of a line, reaching along the line to the neighbouring
// symbols (at most a character's size away), or at the line's ends to the line's own box:
// the OCR's symbol boxes are estimates of where each character lies along the line, often
// narrower than its ink, so a word found inside a longer one would otherwise show its first
// letter beside the box. Across the line they hold the characters' ink, and the box takes
// no more (a phone number's box does not grow by the descenders of the words around it).
PixelRect symbols_box(const RecognisedLine& line, size_t first, size_t last);

}  // namespace pixveil
