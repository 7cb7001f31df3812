// Placeholder until this part is written.
#include "ui/canvas_view.h"

namespace pixveil {
void canvas_ui(AppState&, Platform&) {}
void layout_canvas_view(AppState&, Platform&) {}
void show_no_image_placeholder() {}
}  // namespace pixveil
