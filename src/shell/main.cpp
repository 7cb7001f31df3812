// Pixveil's entry point: reads the command line, then runs the window shell.
#include <cstdio>
#include <optional>
#include <string>

#include "shell/command_line.h"
#include "shell/window_shell.h"

int main(int argc, char** argv) {
    pixveil::ShellHooks hooks;
    if (const std::optional<int> status = pixveil::apply_command_line(argc, argv, hooks)) {
        return *status;
    }
    std::string error;
    if (!pixveil::run_window_shell(error, hooks)) {
        // One line, whatever the description holds.
        for (char& c : error) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        std::fprintf(stderr, "Failed to run application: %s\n", error.c_str());
        return 101;
    }
    return 0;
}
