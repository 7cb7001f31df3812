// Termination signals passed through a pipe to a thread of their own; see
// termination_signals.h.
#include "fileio/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <system_error>
#include <thread>

#include "fileio/file_write_registry.h"

namespace pixveil {

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's end that the signal handler writes to. Set once before the handlers are
// installed and never changed.
int signal_pipe_write_end = -1;

// Only what is async-signal-safe: one byte written, errno kept for the interrupted code.
void pass_signal_on(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe (hundreds of signals not yet read) drops this one: the watcher has enough.
    if (::write(signal_pipe_write_end, &byte, 1) < 0) {
        // Nothing can be done about it here.
    }
    errno = saved;
}

void watch(int read_end, const TerminationHandler& handler) {
    int count = 0;
    while (true) {
        unsigned char byte = 0;
        const ssize_t got = ::read(read_end, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) return;  // cannot happen while the write end is open
        handler(int(byte), ++count);
    }
}

}  // namespace

bool watch_termination_signals(TerminationHandler handler) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    // The handler must never block on a full pipe.
    if (::fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    try {
        std::thread(watch, ends[0], std::move(handler)).detach();
    } catch (const std::system_error&) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    signal_pipe_write_end = ends[1];
    for (const int signal : kWatchedSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = pass_signal_on;
        sigemptyset(&action.sa_mask);
        // System calls of the interrupted threads go on where they can.
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
    return true;
}

void end_process_after_signal(int signal) {
    abandon_file_writes();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(interrupted_exit_status(signal));
}

}  // namespace pixveil
