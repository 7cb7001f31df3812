// Reading the text of a picture with its positions: lines, and the characters inside them.
#pragma once

#include <string>
#include <vector>

#include "detection/detection_result.h"
#include "editing/rgba_image.h"

namespace pixveil {

struct RecognisedSymbol {
    std::string text;  // one character as the OCR read it, UTF-8
    PixelRect box;     // in picture pixels
};

struct RecognisedLine {
    PixelRect box;                          // in picture pixels
    float confidence;                       // the OCR's mean confidence, 0..100
    std::vector<RecognisedSymbol> symbols;  // in reading order, spaces left out
};

struct RecognisedPage {
    DetectionOutcome outcome = DetectionOutcome::Found;
    std::string detail;
    std::vector<RecognisedLine> lines;
};

// The languages read: English and Japanese, as Debian's tesseract-ocr-eng and -jpn install them.
inline constexpr const char* kOcrLanguages = "eng+jpn";

// Runs the OCR over the picture (shrunk first when its longer side passes 4096 pixels).
// Reports NoLanguageData when the language data cannot be loaded, Cancelled when the flag
// was set while it read.
RecognisedPage recognise_text(const RgbaImage& picture, const CancelFlag& cancel);

}  // namespace pixveil
