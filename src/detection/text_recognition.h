// Reading the text of a picture with its positions: lines, and the characters inside them.
#pragma once

#include <string>
#include <vector>

#include "detection/detection_result.h"
#include "detection/grey_image.h"
#include "editing/rgba_image.h"

namespace pixveil {

struct RecognisedSymbol {
    std::string text;         // one character as the OCR read it, UTF-8
    PixelRect box;            // in picture pixels
    bool word_start = false;  // the first character of a word (a space stood before it)
};

struct RecognisedLine {
    PixelRect box;                          // in picture pixels
    float confidence;                       // the OCR's mean confidence, 0..100
    std::vector<RecognisedSymbol> symbols;  // in reading order, spaces left out
};

// The lines of every reading of the picture (see recognise_text): a line of text is often
// there more than once, read from different copies, so its boxes overlap.
struct RecognisedPage {
    DetectionOutcome outcome = DetectionOutcome::Found;
    std::string detail;
    std::vector<RecognisedLine> lines;
};

// The languages read: English and Japanese, as Debian's tesseract-ocr-eng and -jpn install
// them; and where the page has columns of vertical Japanese, the model of
// tesseract-ocr-jpn-vert when it is installed (without it, they are found by their shape).
inline constexpr const char* kOcrLanguages = "eng+jpn";
inline constexpr const char* kOcrVerticalLanguage = "jpn_vert";

// Reads the picture several ways, each in horizontal bands read in parallel on the usable
// cores: its luminance as it is (shrunk first when its longer side passes 4096 pixels), the
// same enlarged twice for small pictures (small screen fonts) and read as one uniform block
// (the lone numbers of table cells), and its contrast to the local background, which turns
// light-on-dark text (chat bubbles, dark themes) and text in shadow into dark text on white.
// Tesseract segments each page by itself (columns, blocks); where it finds columns of
// vertical Japanese, they are read again with the vertical model. Reports NoLanguageData
// when the language data cannot be loaded, Cancelled when the flag was set while it read.
RecognisedPage recognise_text(const RgbaImage& picture, const CancelFlag& cancel);

// One plain reading, as Tesseract is commonly run: the luminance at most 4096 pixels long,
// automatic page segmentation, one thread, a fresh engine. The benchmarks' baseline.
RecognisedPage recognise_text_once(const RgbaImage& picture, const CancelFlag& cancel);

// The picture's ink against its local background, as dark ink on white: each pixel's
// difference from the mean of its neighbourhood (a square `radius` pixels from it each way),
// taken in the direction the ink goes there (darker than the background where most pixels
// are light, lighter where most are dark). Light-on-dark text comes out dark on white like
// the rest; shading and shadows go.
GreyImage local_contrast(const GreyImage& grey, uint32_t radius);

}  // namespace pixveil
