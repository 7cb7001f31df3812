// The program as one call; see program.h.
#include "shell/program.h"

#include <cstdio>
#include <string>

namespace pixveil {

int run_program(const ShellHooks& hooks) {
    std::string error;
    if (!run_window_shell(error, hooks)) {
        // One line, whatever the description holds.
        for (char& c : error) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        std::fprintf(stderr, "Failed to run application: %s\n", error.c_str());
        return kExitFailedToRun;
    }
    return 0;
}

}  // namespace pixveil
