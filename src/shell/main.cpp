// Pixveil's entry point: reads the command line, then runs the program.
#include <optional>

#include "shell/command_line.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    pixveil::ShellHooks hooks;
    if (const std::optional<int> status = pixveil::apply_command_line(argc, argv, hooks)) {
        return *status;
    }
    return pixveil::run_program(hooks);
}
