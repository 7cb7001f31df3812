// Compiles: the same set-up as detection_includes_shell.cpp with only the headers a detector
// may use, so that a failure of that probe is the shell include and nothing else.
#include "detection/detection_result.h"
#include "editing/rgba_image.h"
#include "fileio/image_codec.h"

int detection_includes_core_probe() {
    return 0;
}
