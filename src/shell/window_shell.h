// The window shell: the GLFW window with its OpenGL 3 context, Dear ImGui's backends, and the
// event loop that calls frame_update once per frame until the window is closed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pixveil {

struct AppState;
struct Platform;

struct ShellHooks {
    // Called after every frame has been drawn, with the state and the platform of the run.
    // The program sets none; test drivers use it to observe the running program.
    std::function<void(AppState&, Platform&)> after_frame;
    // Called when a wait for events ended without anything to draw (a GLib source that changed
    // nothing shown), so no frame followed. Test drivers count these.
    std::function<void(AppState&, Platform&)> after_idle_wake;
    // Files named on the command line: the first frame receives them as if they had been
    // dropped onto the window together.
    std::vector<std::filesystem::path> files_to_open;
};

inline constexpr const char* kApplicationName = "Pixveil";

// Opens the window titled "Pixveil", builds the AppState with its defaults and runs frames
// until the window is closed; then drops the state and closes everything, in reverse order.
// Returns false with a readable `error` when the window or its OpenGL context cannot be made.
bool run_window_shell(std::string& error, const ShellHooks& hooks = {});

// Asks the window, from any thread, to close as its close button does: it waits for work under
// way (a save) to end and asks first when edits would be lost. Before the window runs, it
// closes as soon as it would start; after it has closed, nothing happens. What a termination
// signal does to the program.
void request_window_close();

}  // namespace pixveil
