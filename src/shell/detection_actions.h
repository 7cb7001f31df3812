// What the application does with the detectors and their suggestions: starting a search in
// the background, taking its result when it comes, cancelling it, applying and dropping the
// suggestions, and the status line that tells the user what happened.
#pragma once

#include "shell/app_state.h"
#include "shell/detector.h"
#include "shell/platform.h"

namespace pixveil {

// Starts a search of the document's picture with platform.detector; the status line says
// "検出中…" until the result comes. Without a picture, or for a phrase with nothing in it,
// only the status line changes. A search already running is cancelled first.
void start_detection(AppState& state, Platform& platform, DetectionKind kind);

// Takes the result of a finished search, if one came: its boxes replace the suggestions shown
// before (a search that finds nothing leaves none), and the status line gives their number. A
// result for a picture other than the document's current one is dropped unseen; a failure changes
// only the status line. Call once per frame.
void collect_detection(AppState& state);

// Stops a running search; its result is never shown. Does nothing when none runs.
void cancel_detection(AppState& state);

// Writes every suggestion into the edit layer as one step of the history (apply_suggestions)
// and drops them. Text and phrases get the protected mosaic always, faces when "復元防止" is
// on; when no key for it can be had, nothing is written and the status line says why. When
// memory runs out, nothing is written either, the suggestions stay and the status line says so.
void apply_all_suggestions(AppState& state);

// Drops every suggestion.
void clear_suggestions(AppState& state);

}  // namespace pixveil
