// One poll over GLFW's X connection, GLib's sources and the wake-up of other threads; see
// event_wait.h.
#include "shell/event_wait.h"

#include <gdk/gdk.h>
#include <glib.h>
#include <imgui.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <vector>

#include "shell/platform.h"

namespace pixveil {

namespace {

// Milliseconds for poll(): -1 waits without limit.
int limit_in_ms(std::optional<double> seconds) {
    if (!seconds) return -1;
    return int(std::clamp(std::ceil(*seconds * 1000.0), 0.0, 3600.0 * 1000.0));
}

int earlier(int a_ms, int b_ms) {
    if (a_ms < 0) return b_ms;
    if (b_ms < 0) return a_ms;
    return std::min(a_ms, b_ms);
}

// The wake-up of a worker, watched by the wait beside GLFW's connection and GLib's sources.
// glfwPostEmptyEvent alone is not enough once GTK runs: its event travels through the X
// connection, and Xlib may read it into its queue on the posting thread, after this thread
// looked at the queue and before it polls; the poll then slept on with the event unseen (a
// finished search waited for the pointer to move). This descriptor is polled too and cannot be
// read away. Made once for the process and never closed (-1 where it cannot be made).
int wake_descriptor() {
    static const int descriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return descriptor;
}

std::atomic<bool> woken{false};

void drain_wake_descriptor() {
    uint64_t count = 0;
    if (wake_descriptor() >= 0) {
        while (read(wake_descriptor(), &count, sizeof(count)) == ssize_t(sizeof(count))) {
        }
    }
}

void glfw_wait(std::optional<double> limit) {
    if (limit) {
        glfwWaitEventsTimeout(std::max(*limit, 0.0));
    } else {
        glfwWaitEvents();
    }
}

}  // namespace

std::optional<double> idle_wait_limit(const Platform& platform) {
    std::optional<double> limit = platform.wake_after_seconds;
    // A held key repeats by the toolkit's clock, which only advances in frames; the system's
    // own key repeat normally brings those frames, but it can be switched off.
    const ImGuiIO& io = ImGui::GetIO();
    const bool key_held =
        std::any_of(std::begin(io.KeysDown), std::end(io.KeysDown), [](bool down) { return down; });
    if (key_held) limit = std::min(limit.value_or(io.KeyRepeatRate), double(io.KeyRepeatRate));
    return limit;
}

FrameWait frame_wait(bool input_recent, bool repaint_requested, double seconds_since_last_frame,
                     std::optional<double> idle_limit) {
    if (input_recent) return {};
    if (repaint_requested) {
        if (seconds_since_last_frame >= kPacedFrameSeconds) return {};
        return {true, kPacedFrameSeconds - seconds_since_last_frame};
    }
    return {true, idle_limit};
}

void wait_for_events(std::optional<double> limit) {
    // Before anything has started GTK there is nothing of its to serve; without X there is no
    // connection to watch beside GLib's (and GLFW's own wait is all there is).
    Display* display = glfwGetX11Display();
    GMainContext* context = g_main_context_default();
    if (display == nullptr || gdk_display_get_default() == nullptr ||
        !g_main_context_acquire(context)) {
        glfw_wait(limit);
        return;
    }
    gint priority = 0;
    const bool glib_ready = g_main_context_prepare(context, &priority);
    std::vector<GPollFD> sources(8);
    gint glib_limit_ms = -1;
    gint count = g_main_context_query(context, priority, &glib_limit_ms, sources.data(),
                                      gint(sources.size()));
    if (count > gint(sources.size())) {
        sources.resize(size_t(count));
        count = g_main_context_query(context, priority, &glib_limit_ms, sources.data(), count);
    }
    sources.resize(size_t(count));

    std::vector<pollfd> polled;
    polled.reserve(sources.size() + 2);
    for (const GPollFD& source : sources)
        polled.push_back({source.fd, short(source.events), 0});
    polled.push_back({ConnectionNumber(display), POLLIN, 0});
    if (wake_descriptor() >= 0) polled.push_back({wake_descriptor(), POLLIN, 0});
    // Events that Xlib has already read from the connection would not make it readable again.
    const bool glfw_ready = XPending(display) > 0;
    const bool ready = glib_ready || glfw_ready || woken.load();
    const int wait_ms = ready ? 0 : earlier(limit_in_ms(limit), glib_limit_ms);
    // An interrupted poll is a wake-up like any other: the loop simply draws a frame.
    if (poll(polled.data(), nfds_t(polled.size()), wait_ms) < 0 && errno != EINTR) {
        for (pollfd& p : polled)
            p.revents = 0;
    }
    for (size_t i = 0; i < sources.size(); ++i)
        sources[i].revents = gushort(polled[i].revents);
    if (g_main_context_check(context, priority, sources.data(), count))
        g_main_context_dispatch(context);
    g_main_context_release(context);
    drain_wake_descriptor();
    glfwPollEvents();
}

bool take_wake_up() {
    return woken.exchange(false);
}

void wake_event_wait() {
    woken.store(true);
    if (wake_descriptor() >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake_descriptor(), &one, sizeof(one));
    }
    glfwPostEmptyEvent();
}

}  // namespace pixveil
