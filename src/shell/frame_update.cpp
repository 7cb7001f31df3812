// The per-frame operation the window shell calls.
#include "shell/frame_update.h"

#include "shell/app_state.h"
#include "shell/platform.h"

namespace pixveil {

void frame_update(AppState& state, Platform& platform) {
    (void)state;
    (void)platform;
}

}  // namespace pixveil
