// The application's part for finding what to hide: the suggestions shown on the canvas, the
// phrase typed into "隠す語句", and the search running in the background.
#pragma once

#include <string>
#include <vector>

#include "editing/suggestions.h"
#include "shell/detection_job.h"

namespace pixveil {

struct DetectionState {
    std::vector<Suggestion> suggestions;  // of the document's current picture
    std::string phrase;                   // "隠す語句", UTF-8
    bool focus_phrase_field = false;      // Ctrl+F: the field takes the keyboard next frame
    DetectionJob job;
};

}  // namespace pixveil
