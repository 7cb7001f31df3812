// Suggestions from the text of a picture: a box per line of text, or a box per occurrence of a
// phrase the user typed.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "detection/detection_result.h"
#include "detection/recognised_text.h"
#include "detection/text_recognition.h"
#include "editing/rgba_image.h"

namespace pixveil {

// Boxes that overlap by at least 30 % of the smaller one united, until none do; sorted from
// the top.
std::vector<PixelRect> merged_boxes(std::vector<PixelRect> boxes);

// A box per line of text: the recognised lines holding a letter or digit that the OCR is
// sure enough of (photos give it stray marks it takes for punctuation, and textures it reads
// with little confidence), one box where several readings found the same line.
std::vector<PixelRect> text_line_boxes(const RecognisedPage& page, PixelRect bounds);

// A box per occurrence of phrase in the page's lines: case-insensitive, spaces ignored on both
// sides (the OCR splits e-mail addresses and numbers at dots), also inside longer words.
std::vector<PixelRect> phrase_boxes(const RecognisedPage& page, std::string_view phrase,
                                    PixelRect bounds);

DetectionResult detect_text_lines(const RgbaImage& picture, const CancelFlag& cancel);
DetectionResult find_phrase(const RgbaImage& picture, std::string_view phrase,
                            const CancelFlag& cancel);
}  // namespace pixveil
