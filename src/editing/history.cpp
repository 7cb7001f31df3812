// Placeholder until this part is written.
#include "editing/history.h"

namespace pixveil {
void push_history(AppState&) {}
void undo(AppState&) {}
void redo(AppState&) {}
void reset_history(AppState&, uint32_t, uint32_t) {}
}  // namespace pixveil
