// Placeholder until this part is written.
#include "fileio/open_image.h"

namespace pixveil {
void open_image(AppState&, FileDialog&) {}
void open_image_file(AppState&, const std::filesystem::path&) {}
}  // namespace pixveil
