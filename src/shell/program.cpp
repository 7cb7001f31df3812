// The program as one call; see program.h.
#include "shell/program.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "fileio/termination_signals.h"

namespace pixveil {

namespace {

// The termination signal that asked the window to close; 0 while none has.
std::atomic<int> closing_signal{0};

// Told to end (kill, a session's end, Ctrl+C in its terminal), the window closes as its close
// button closes it: a save under way ends first, and unsaved edits are asked about. Told twice,
// the program ends at once, without the question but with no temporary file left and no
// in-place write cut off. Installed once per process.
void watch_for_termination() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        watch_termination_signals([](int signal, int count) {
            if (count > 1) end_process_after_signal(signal);
            closing_signal = signal;
            request_window_close();
        });
    });
}

}  // namespace

int run_program(const ShellHooks& hooks) {
    watch_for_termination();
    std::string error;
    if (!run_window_shell(error, hooks)) {
        // One line, whatever the description holds.
        for (char& c : error) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        std::fprintf(stderr, "Failed to run application: %s\n", error.c_str());
        return kExitFailedToRun;
    }
    // A window closed because it was told to says so, as a process ended by the signal would.
    const int signal = closing_signal;
    return signal != 0 ? interrupted_exit_status(signal) : 0;
}

}  // namespace pixveil
