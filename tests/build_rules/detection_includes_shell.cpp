// Must not compile: the detectors' include root holds detection/, editing/ and fileio/ only,
// so a detector cannot reach the shell (or the user interface) however it names the header.
#include "detection/detection_result.h"
#include "shell/app_state.h"

int detection_includes_shell_probe() {
    return 0;
}
