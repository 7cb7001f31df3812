// Must not compile: the editing core's include root holds only editing/ and fileio/, so a
// core file cannot reach the shell (or the user interface) however it names the header.
#include "editing/document.h"
#include "shell/app_state.h"

int core_includes_shell_probe() {
    return 0;
}
