// Suggestions from the text of a picture: a box per line of text, or a box per occurrence of a
// phrase the user typed.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "detection/detection_result.h"
#include "detection/text_recognition.h"
#include "editing/rgba_image.h"

namespace pixveil {

// Pixels added around every text box, so the glyphs' anti-aliased edges are hidden too.
inline constexpr int32_t kTextBoxMargin = 3;

// A box per recognised line that reads as text: confident enough and holding at least two
// letters or digits (photos give the OCR stray marks it takes for punctuation).
std::vector<PixelRect> text_line_boxes(const RecognisedPage& page, PixelRect bounds);

// A box per occurrence of phrase in the page's lines: case-insensitive, spaces ignored on both
// sides (the OCR splits e-mail addresses and numbers at dots), also inside longer words.
std::vector<PixelRect> phrase_boxes(const RecognisedPage& page, std::string_view phrase,
                                    PixelRect bounds);

DetectionResult detect_text_lines(const RgbaImage& picture, const CancelFlag& cancel);
DetectionResult find_phrase(const RgbaImage& picture, std::string_view phrase,
                            const CancelFlag& cancel);
// Every occurrence of any of the phrases, from one reading of the picture.
DetectionResult find_phrases_in(const RgbaImage& picture, std::span<const std::string> phrases,
                                const CancelFlag& cancel);

}  // namespace pixveil
