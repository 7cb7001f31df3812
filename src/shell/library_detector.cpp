// The real detectors behind the Detector interface.
#include <string>
#include <vector>

#include "detection/face_detection.h"
#include "detection/personal_details.h"
#include "detection/text_detection.h"
#include "shell/detector.h"

namespace pixveil {

// Hands the picture to the one search that `kind` selects and returns its result unchanged;
// `cancel` reaches each search, while `phrase` is used for Phrase and PersonalDetails alone.
DetectionResult LibraryDetector::find(DetectionKind kind, const RgbaImage& picture,
                                      std::string_view phrase, const CancelFlag& cancel) {
    switch (kind) {
        case DetectionKind::Faces:
            return detect_faces(picture, cancel);
        case DetectionKind::TextLines:
            return detect_text_lines(picture, cancel);
        case DetectionKind::Phrase:
            return find_phrase(picture, phrase, cancel);
        case DetectionKind::PersonalDetails: {
            std::vector<std::string> words;
            // An empty phrase leaves the list empty, rather than passing on one empty word.
            if (!phrase.empty()) words.emplace_back(phrase);
            return detect_personal_details(picture, words, cancel);
        }
    }
    // Reached only when `kind` holds a value outside the four cases, as each of them returns.
    return {DetectionOutcome::Failed, {}, "unknown kind of search"};
}

}  // namespace pixveil
