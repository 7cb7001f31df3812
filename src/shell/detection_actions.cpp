// The detection actions; see detection_actions.h. The status texts are made here, from
// interface_texts.h.
#include "shell/detection_actions.h"

#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "fileio/escaped_text.h"
#include "fileio/path_text.h"
#include "ui/interface_texts.h"

namespace pixveil {

namespace {

SuggestionKind suggestion_kind(DetectionKind kind) {
    switch (kind) {
        case DetectionKind::Faces:
            return SuggestionKind::Face;
        case DetectionKind::TextLines:
            return SuggestionKind::TextLine;
        case DetectionKind::Phrase:
            return SuggestionKind::Phrase;
        case DetectionKind::PersonalDetails:
            return SuggestionKind::PersonalDetail;
    }
    return SuggestionKind::TextLine;
}

std::string nothing_found_text(const DetectionRequest& request) {
    switch (request.kind) {
        case DetectionKind::Faces:
            return text::kNoFacesFound;
        case DetectionKind::TextLines:
            return text::kNoTextFound;
        case DetectionKind::Phrase:
            return text::kPhraseNotFoundPrefix + request.phrase;
        case DetectionKind::PersonalDetails:
            return text::kNoPersonalDetailsFound;
    }
    return text::kNoTextFound;
}

std::string failure_text(const DetectionResult& result) {
    switch (result.outcome) {
        case DetectionOutcome::NoLanguageData:
            return text::kNoLanguageDataPrefix + result.detail;
        case DetectionOutcome::OutOfMemory:
            return text::kDetectionOutOfMemory;
        default:
            return text::kDetectionFailedPrefix + result.detail;
    }
}

}  // namespace

void start_detection(AppState& state, Platform& platform, DetectionKind kind) {
    if (!state.document.has_picture()) {
        state.status_message = text::kNoPicture;
        return;
    }
    DetectionRequest request{kind, {}, state.document.picture_serial};
    if (kind == DetectionKind::Phrase) {
        if (!has_visible_character(state.detection.phrase)) {
            state.status_message = text::kNoPhraseTyped;
            return;
        }
        request.phrase = state.detection.phrase;
    }
    // The words typed into "隠す語句" are personal details too.
    if (kind == DetectionKind::PersonalDetails && has_visible_character(state.detection.phrase))
        request.phrase = state.detection.phrase;
    if (!platform.detector) {
        state.status_message = std::string(text::kDetectionFailedPrefix) + "no detector";
        return;
    }
    state.detection.job.cancel();
    try {
        // The search's own copy: the document may get another picture while it runs.
        RgbaImage picture = *state.document.source_image;
        state.detection.job.start(*platform.detector, std::move(request), std::move(picture),
                                  platform.wake_from_any_thread);
    } catch (const std::bad_alloc&) {
        state.status_message = text::kDetectionOutOfMemory;
        return;
    } catch (const std::system_error& e) {
        state.status_message = text::kDetectionFailedPrefix + escaped_text(e.what());
        return;
    }
    state.status_message = text::kDetecting;
}

void collect_detection(AppState& state) {
    std::optional<FinishedDetection> finished = state.detection.job.take_finished();
    if (!finished) return;
    // Found in a picture that is no longer the document's: its boxes mean nothing here.
    if (finished->request.picture_serial != state.document.picture_serial) return;
    const DetectionResult& result = finished->result;
    if (result.outcome == DetectionOutcome::Cancelled) {
        state.status_message = text::kDetectionCancelled;
        return;
    }
    if (result.outcome != DetectionOutcome::Found) {
        state.status_message = failure_text(result);
        return;
    }
    // The findings replace the suggestions of earlier searches, so that what is shown, what the
    // status line counts and what "すべて適用" writes are the same set.
    std::vector<Suggestion> found;
    found.reserve(result.boxes.size());
    for (const PixelRect& box : result.boxes)
        found.push_back({box, suggestion_kind(finished->request.kind)});
    state.detection.suggestions.clear();
    add_suggestions(state.detection.suggestions, found);
    if (state.detection.suggestions.empty()) {
        state.status_message = nothing_found_text(finished->request);
        return;
    }
    state.status_message =
        std::to_string(state.detection.suggestions.size()) + text::kSuggestionCountSuffix;
}

void cancel_detection(AppState& state) {
    if (!state.detection.job.running()) return;
    state.detection.job.cancel();
    state.status_message = text::kDetectionCancelled;
}

void apply_all_suggestions(AppState& state) {
    if (!state.document.has_picture()) {
        state.status_message = text::kNoPicture;
        return;
    }
    std::vector<Suggestion>& suggestions = state.detection.suggestions;
    if (suggestions.empty()) {
        state.status_message = text::kNoSuggestions;
        return;
    }
    const bool chosen = state.tools.secure_mosaic;
    try {
        std::optional<StrokeKey> key;
        for (const Suggestion& s : suggestions) {
            if (!suggestion_needs_protection(s.kind, chosen)) continue;
            std::string error;
            key = draw_stroke_key(error);
            if (!key) {
                state.status_message = text::kNoRandomForSecureMosaicPrefix + error;
                return;
            }
            break;
        }
        // Made before anything is written, so that once the set is applied nothing is left
        // that could fail.
        std::string applied = std::to_string(suggestions.size()) + text::kAppliedSuggestionsSuffix;
        apply_suggestions(state.document, suggestions, state.tools.mosaic_size, chosen,
                          key ? &*key : nullptr);
        state.status_message = std::move(applied);
        suggestions.clear();
    } catch (const std::bad_alloc&) {
        // apply_suggestions left the layer and the history as they were; the suggestions stay
        // for another try.
        state.status_message = text::kNotEnoughMemoryToApplySuggestions;
    }
}

void clear_suggestions(AppState& state) {
    state.detection.suggestions.clear();
    state.status_message = text::kSuggestionsCleared;
}

}  // namespace pixveil
