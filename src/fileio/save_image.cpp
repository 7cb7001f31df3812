// Placeholder until this part is written.
#include "fileio/save_image.h"

namespace pixveil {
void save_image(AppState&, FileDialog&) {}
}  // namespace pixveil
