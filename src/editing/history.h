// The undo history of the edit layer: at most 50 snapshots, oldest first.
#pragma once

#include <cstdint>

namespace pixveil {

struct AppState;

void push_history(AppState& state);
void undo(AppState& state);
void redo(AppState& state);
// Starts a new history for a freshly opened width x height picture: one blank entry.
void reset_history(AppState& state, uint32_t width, uint32_t height);

}  // namespace pixveil
