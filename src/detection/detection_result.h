// What a detector found, or why it found nothing: boxes in picture pixels, never texts for the
// user (the application turns the outcome into the status line).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "editing/pixel_geometry.h"

namespace pixveil {

// Set from another thread to stop a detection early; the detector then reports Cancelled.
using CancelFlag = std::atomic<bool>;

enum class DetectionOutcome {
    Found,           // boxes holds every finding (possibly none)
    Cancelled,       // stopped through the cancel flag; boxes is empty
    NoLanguageData,  // the OCR's language data could not be loaded; detail names it
    OutOfMemory,     // a buffer of the reduced copy or of the detector could not be allocated
    Failed,          // the library reported an error; detail holds its description
};

struct DetectionResult {
    DetectionOutcome outcome = DetectionOutcome::Found;
    std::vector<PixelRect> boxes;
    std::string detail;
};

}  // namespace pixveil
