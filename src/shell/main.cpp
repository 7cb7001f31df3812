// Pixveil's entry point: reads the command line, then runs the program.
#include <atomic>
#include <optional>

#include "fileio/termination_signals.h"
#include "shell/command_line.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    // Told to end (kill, a session's end, Ctrl+C in its terminal), the window closes as its
    // close button closes it: a save under way ends first, and unsaved edits are asked about.
    // Told twice, the program ends at once, without the question but with no temporary file
    // left and no in-place write cut off.
    static std::atomic<int> closing_signal{0};
    pixveil::watch_termination_signals([](int signal, int count) {
        if (count > 1) pixveil::end_process_after_signal(signal);
        closing_signal = signal;
        pixveil::request_window_close();
    });
    pixveil::ShellHooks hooks;
    if (const std::optional<int> status = pixveil::apply_command_line(argc, argv, hooks)) {
        return *status;
    }
    const int status = pixveil::run_program(hooks);
    // A window closed because it was told to says so, as a process ended by the signal would.
    if (status == 0 && closing_signal != 0) {
        return pixveil::interrupted_exit_status(closing_signal);
    }
    return status;
}
