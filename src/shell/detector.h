// The detectors as the application holds them: behind an interface, so the frame tests can
// stand in for dlib and Tesseract with answers of their own and decide when they come.
#pragma once

#include <string_view>

#include "detection/detection_result.h"
#include "editing/rgba_image.h"

namespace pixveil {

// What to look for.
enum class DetectionKind : uint8_t {
    Faces,            // "顔を検出"
    TextLines,        // "文字を検出"
    PersonalDetails,  // "個人情報を検出", with the text of "隠す語句" when there is one
    Phrase,           // "探す" with the text of "隠す語句"
};

// Called on a worker thread, possibly from several at once (a cancelled search may still be
// finishing while the next one runs), each with a picture of its own. A search that sees
// `cancel` set may stop early and report Cancelled.
class Detector {
  public:
    virtual ~Detector() = default;
    virtual DetectionResult find(DetectionKind kind, const RgbaImage& picture,
                                 std::string_view phrase, const CancelFlag& cancel) = 0;
};

// The real detectors of src/detection.
class LibraryDetector final : public Detector {
  public:
    DetectionResult find(DetectionKind kind, const RgbaImage& picture, std::string_view phrase,
                         const CancelFlag& cancel) override;
};

}  // namespace pixveil
