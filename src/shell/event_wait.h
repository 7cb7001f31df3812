// Waiting between frames. With nothing to draw, the shell sleeps until an event comes: input
// or a window change (GLFW), a request that GTK must answer (the clipboard of a copied
// picture, served to other programs even while the window sits untouched), an empty event
// posted by a worker thread that finished, or the end of a delay that the frame asked for.
// Nothing wakes it on a timer otherwise, so an idle window draws nothing and costs no CPU.
#pragma once

#include <optional>

namespace pixveil {

struct Platform;

// How long the next wait may last: nothing (no limit) unless the last frame asked to be woken
// (Platform::wake_after_seconds) or a key is held, whose repeat the toolkit counts in frames.
std::optional<double> idle_wait_limit(const Platform& platform);

// The shortest time between two frames that no input is waiting for (a running task's
// indicator, a change being shown): 60 frames a second. Where the display has no vertical
// sync (a virtual one), the loop would otherwise draw as fast as it can and take from the
// work it shows the cores and the memory bandwidth it needs.
inline constexpr double kPacedFrameSeconds = 1.0 / 60.0;

// How the loop waits before its next frame.
struct FrameWait {
    bool wait = false;            // false: take the events that are there and draw at once
    std::optional<double> limit;  // while waiting: at most this long (none: until an event)
};

// Input in the last frames draws the next at once; a frame that was asked for without input
// waits for the rest of kPacedFrameSeconds since the last one began (an event still ends the
// wait at once); otherwise the loop sleeps until an event or `idle_limit`.
FrameWait frame_wait(bool input_recent, bool repaint_requested, double seconds_since_last_frame,
                     std::optional<double> idle_limit);

// Sleeps until there is an event for GLFW or for GTK, or `limit` seconds have passed; then
// hands GLFW's events to its callbacks and runs GTK's ready sources once.
void wait_for_events(std::optional<double> limit);

// Wakes wait_for_events from any thread, and notes that it did.
void wake_event_wait();

// Whether wake_event_wait was called since the last call of this; clears the note.
bool take_wake_up();

}  // namespace pixveil
