// Placeholder until this part is written.
#include "editing/regions.h"

namespace pixveil {
void apply_brush_dab(AppState&, int32_t, int32_t) {}
void end_stroke(AppState&) {}
void commit_rectangle(AppState&) {}
void commit_free_form(AppState&) {}
}  // namespace pixveil
