// The whole program as one call: the real entry point and the end-to-end observer both run it.
#pragma once

#include "shell/window_shell.h"

namespace pixveil {

inline constexpr int kExitFailedToRun = 101;

// Runs the window shell until the window is closed and returns the process's exit status: 0,
// or 101 after writing "Failed to run application: " and the reason, on one line, to the
// standard error stream when the window cannot be set up. A termination signal (SIGINT,
// SIGTERM, SIGHUP) closes the window as its close button does, asking first about unsaved
// edits, and the status is then 128 + the signal; a second one ends the process at once with
// that status, after the temporary files of a save under way are removed. `hooks` lets a test driver watch the
// running program; the program itself passes none.
int run_program(const ShellHooks& hooks = {});

}  // namespace pixveil
