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

// Sleeps until there is an event for GLFW or for GTK, or `limit` seconds have passed; then
// hands GLFW's events to its callbacks and runs GTK's ready sources once.
void wait_for_events(std::optional<double> limit);

// Wakes wait_for_events from any thread.
void wake_event_wait();

}  // namespace pixveil
