// Pixveil's entry point: runs the window shell; command-line arguments are ignored.
#include <cstdio>
#include <string>

#include "shell/window_shell.h"

int main() {
    std::string error;
    if (!pixveil::run_window_shell(error)) {
        // One line, whatever the description holds.
        for (char& c : error) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        std::fprintf(stderr, "Failed to run application: %s\n", error.c_str());
        return 101;
    }
    return 0;
}
