// Placeholder until this part is written.
#include "ui/side_panel.h"

namespace pixveil {
void side_panel_ui(AppState&, Platform&) {}
}  // namespace pixveil
