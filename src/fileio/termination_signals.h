// What the program does when it is told to end (SIGINT from Ctrl+C, SIGTERM from kill, a
// scheduler or a session's end, SIGHUP when its terminal goes away): instead of dying at once
// with its temporary files left behind, it runs a handler of its own on a thread of its own,
// where anything may be done (the signal handler itself only passes the signal on through a
// pipe). A signal that was ignored when the program started (nohup, a background job of a
// script) stays ignored.
#pragma once

#include <functional>

namespace pixveil {

// Called on the watching thread for every termination signal, with the signal and how many
// have arrived so far (1 for the first).
using TerminationHandler = std::function<void(int signal, int count)>;

// Installs the handlers for SIGINT, SIGTERM and SIGHUP and starts the watching thread; call it
// once, early in main. False, with the signals left as they were, when the thread or the pipe
// cannot be made.
bool watch_termination_signals(TerminationHandler handler);

// The exit status that tells that the process ended because of `signal`: 128 + signal, as a
// shell reports a process killed by it.
constexpr int interrupted_exit_status(int signal) {
    return 128 + signal;
}

// Ends the process at once with interrupted_exit_status(signal), after the file writes under
// way were abandoned (abandon_file_writes: no temporary file stays, no in-place write is cut
// off). The standard streams are flushed first.
[[noreturn]] void end_process_after_signal(int signal);

}  // namespace pixveil
