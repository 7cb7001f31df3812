// Compiles: the same set-up as core_includes_shell.cpp with only core headers, so that a
// failure of that probe is the shell include and nothing else.
#include "editing/document.h"
#include "fileio/open_image.h"

int core_includes_core_probe() {
    return 0;
}
