// The GLFW + OpenGL 3 + Dear ImGui shell around frame_update.
#include "shell/window_shell.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "fileio/escaped_text.h"
#include "shell/app_state.h"
#include "shell/detector.h"
#include "shell/event_wait.h"
#include "shell/frame_update.h"
#include "shell/key_release_deferral.h"
#include "shell/platform.h"
#include "shell/system_font_source.h"
#include "shell/window_placement.h"
#include "shell/window_title.h"
#include "ui/gl_texture_store.h"
#include "ui/gtk_clipboard.h"
#include "ui/gtk_file_dialog.h"
#include "ui/interface_scale.h"

namespace pixveil {

namespace {

// Frames run after input without waiting, so hover and release states settle.
constexpr int kFramesAfterInput = 2;

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

std::string glfw_error(const char* what) {
    const char* description = nullptr;
    const int code = glfwGetError(&description);
    std::string text = what;
    if (code != GLFW_NO_ERROR && description) text += ": " + escaped_text(description);
    return text;
}

// A close asked for from another thread (request_window_close), and whether the event loop
// may be woken for it: only while GLFW is set up.
struct OutsideCloseRequest {
    std::mutex lock;
    bool loop_running = false;  // under `lock`
    std::atomic<bool> requested{false};
};

// One per process, as the window is; never destroyed, so that a signal's thread that asks
// while the process exits never finds it gone.
OutsideCloseRequest& outside_close_request() {
    static OutsideCloseRequest* const instance = new OutsideCloseRequest;
    return *instance;
}

void set_loop_running(bool running) {
    OutsideCloseRequest& request = outside_close_request();
    const std::lock_guard<std::mutex> guard(request.lock);
    request.loop_running = running;
}

// What the GLFW callbacks reach through the window's user pointer.
struct WindowEvents {
    bool input_seen = false;
    std::optional<std::filesystem::path> dropped_file;  // the first path of the latest drop
    std::vector<std::filesystem::path> dropped_files_not_opened;  // the rest of that drop
    bool close_requested = false;  // the close button, until a frame takes it
    KeyReleaseDeferral key_releases;
};

WindowEvents& events_of(GLFWwindow* window) {
    return *static_cast<WindowEvents*>(glfwGetWindowUserPointer(window));
}

// The interface's scale from the window's content scale (Xft.dpi under X) and GDK_SCALE.
void follow_content_scale(GLFWwindow* window) {
    float x = 1.0f, y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    const char* gdk_scale = std::getenv("GDK_SCALE");
    set_interface_scale(interface_scale_for(
        x, gdk_scale ? std::optional<std::string_view>(gdk_scale) : std::nullopt));
}

// Installed before Dear ImGui's backend, which chains to them: they only note that something
// happened, so the loop runs a few frames instead of sleeping.
void install_wake_callbacks(GLFWwindow* window) {
    glfwSetCursorPosCallback(window,
                             [](GLFWwindow* w, double, double) { events_of(w).input_seen = true; });
    glfwSetMouseButtonCallback(
        window, [](GLFWwindow* w, int, int, int) { events_of(w).input_seen = true; });
    glfwSetScrollCallback(window,
                          [](GLFWwindow* w, double, double) { events_of(w).input_seen = true; });
    glfwSetKeyCallback(window,
                       [](GLFWwindow* w, int, int, int, int) { events_of(w).input_seen = true; });
    glfwSetCharCallback(window, [](GLFWwindow* w, unsigned) { events_of(w).input_seen = true; });
    glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { events_of(w).input_seen = true; });
    glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { events_of(w).input_seen = true; });
    glfwSetWindowSizeCallback(window,
                              [](GLFWwindow* w, int, int) { events_of(w).input_seen = true; });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { events_of(w).input_seen = true; });
    // Moved to a monitor of another density, or its settings changed: the interface follows.
    glfwSetWindowContentScaleCallback(window, [](GLFWwindow* w, float, float) {
        follow_content_scale(w);
        events_of(w).input_seen = true;
    });
    // Several files dropped at once: the first is opened, as only one picture can be.
    glfwSetDropCallback(window, [](GLFWwindow* w, int count, const char** paths) {
        WindowEvents& events = events_of(w);
        events.input_seen = true;
        if (count <= 0 || !paths[0]) return;
        events.dropped_file = std::filesystem::path(paths[0]);
        events.dropped_files_not_opened.assign(paths + 1, paths + count);
    });
    // The window does not close by itself: the frame decides, after asking about unsaved
    // edits (Platform::close_window).
    glfwSetWindowCloseCallback(window, [](GLFWwindow* w) {
        glfwSetWindowShouldClose(w, GLFW_FALSE);
        WindowEvents& events = events_of(w);
        events.input_seen = true;
        events.close_requested = true;
    });
}

// Replaces the backend's key callback (installed by ImGui_ImplGlfw_InitForOpenGL, which keeps
// chaining to the wake callback): every key event reaches the backend, but the release of a key
// that no frame has seen pressed yet, and a new press of a key that no frame has seen released
// yet, wait until after the next frame.
void install_key_callback(GLFWwindow* window) {
    glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
        if (events_of(w).key_releases.pass_now({key, scancode, action, mods})) {
            ImGui_ImplGlfw_KeyCallback(w, key, scancode, action, mods);
        }
    });
}

void deliver_held_key_releases(GLFWwindow* window, WindowEvents& events) {
    for (const KeyEvent& e : events.key_releases.take_after_frame()) {
        ImGui_ImplGlfw_KeyCallback(window, e.key, e.scancode, e.action, e.mods);
    }
    // What is still held back needs frames of its own, even if no new input comes.
    if (events.key_releases.holds_events()) events.input_seen = true;
}

// GTK (the dialogs, the clipboard) runs its own event queue; it is served between frames once
// something has started GTK.
void pump_gtk_events() {
    if (gdk_display_get_default() == nullptr) return;
    for (int i = 0; i < 64 && gtk_events_pending(); ++i)
        gtk_main_iteration_do(FALSE);
}

// How long each frame serves GTK while a paste waits for the clipboard's answer.
constexpr guint kClipboardPumpMilliseconds = 8;

// While a paste waits for the clipboard, GTK is served for a few milliseconds in every frame,
// until the answer has come. A large picture arrives in parts, each sent once the one before
// it was taken; served one part per frame, a 30 MB PNG took seconds to arrive.
void pump_gtk_events_while_pasting(const BackgroundTask& tasks) {
    if (!tasks.waiting() || gdk_display_get_default() == nullptr) return;
    bool time_up = false;
    const guint timer = g_timeout_add(
        kClipboardPumpMilliseconds,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &time_up);
    while (!time_up && tasks.waiting())
        g_main_context_iteration(nullptr, TRUE);
    if (!time_up) g_source_remove(timer);
}

// The primary monitor's work area: x, y, width, height; all 0 when it is not known.
struct WorkArea {
    int x = 0, y = 0, width = 0, height = 0;
};

WorkArea primary_work_area() {
    WorkArea area;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        glfwGetMonitorWorkarea(monitor, &area.x, &area.y, &area.width, &area.height);
    }
    return area;
}

// Once the window manager has framed the window, its frame is known: the window shrinks so that
// it and its frame fit the work area, and moves into it when it reaches past its edges. An
// interface scaled beyond the content scale (GDK_SCALE, which GLFW does not know) makes the
// window as much larger, within the same bounds.
void fit_window_into(GLFWwindow* window, const WorkArea& area) {
    if (area.width <= 0 || area.height <= 0) return;
    int left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
    float content_scale = 1.0f, unused = 1.0f;
    glfwGetWindowContentScale(window, &content_scale, &unused);
    const float scale = std::max(content_scale, interface_scale());
    const WindowSize size =
        fitted_window_size(area.width, area.height, left + right, top + bottom, scale);
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    if (scale > content_scale) {
        width = size.width;
        height = size.height;
    } else {
        width = std::min(width, size.width);
        height = std::min(height, size.height);
    }
    glfwSetWindowSize(window, width, height);
    int x = 0, y = 0;
    glfwGetWindowPos(window, &x, &y);
    const bool outside = x - left < area.x || y - top < area.y ||
                         x + width + right > area.x + area.width ||
                         y + height + bottom > area.y + area.height;
    if (outside) glfwSetWindowPos(window, area.x + left, area.y + top);
}

// Whether a wait that has ended calls for a frame: input or a change of the window (the
// callbacks), a file dropped or a close asked for, a worker that woke the loop, or the end of
// the delay that the last frame asked for.
bool frame_due(const WindowEvents& events, bool woken, Clock::time_point deadline) {
    if (events.input_seen || events.dropped_file || events.close_requested || woken) return true;
    // A wait rounded to whole milliseconds may end a little early.
    return deadline != kNoDeadline && Clock::now() + std::chrono::milliseconds(1) >= deadline;
}

void* load_gl_proc(const char* name) {
    return reinterpret_cast<void*>(glfwGetProcAddress(name));
}

void draw_frame(GLFWwindow* window) {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
}

void run_loop(GLFWwindow* window, WindowEvents& events, const ShellHooks& hooks) {
    GlTextureStore textures(load_gl_proc);
    GtkFileDialog dialogs;
    SystemFontSource fonts;
    GtkImageClipboard clipboard;
    LibraryDetector detector;
    Platform platform{textures, dialogs, fonts, {}, false, false};
    platform.clipboard = &clipboard;
    platform.detector = &detector;
    platform.wake_from_any_thread = wake_event_wait;
    platform.warm_up_picture_drawing = true;
    platform.begin_frame = [&platform] {
        if (platform.fonts_changed) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
    };

    // The application creator: one AppState with every field at its default. Made after the
    // detector and dropped before it: its search in the background uses the detector.
    auto state = std::make_unique<AppState>();
    state->tasks.run_on_worker_thread(platform.wake_from_any_thread);
    // Files from the command line arrive as one drop before the first frame.
    if (!hooks.files_to_open.empty()) {
        events.dropped_file = hooks.files_to_open.front();
        events.dropped_files_not_opened.assign(hooks.files_to_open.begin() + 1,
                                               hooks.files_to_open.end());
    }
    std::string title = kApplicationName;
    int frames_left = kFramesAfterInput;
    auto frame_start = Clock::now();
    // When the frame the last one asked for is due; kNoDeadline while it asked for none.
    Clock::time_point deadline = kNoDeadline;
    while (!platform.close_window) {
        const auto wait_start = Clock::now();
        const std::chrono::duration<double> since_frame = wait_start - frame_start;
        const FrameWait wait = frame_wait(frames_left > 0, platform.repaint_requested,
                                          since_frame.count(), idle_wait_limit(platform));
        if (wait.wait) {
            // The first wait after a frame fixes when the frame it asked for is due; waits
            // that GLib ends before then keep to it.
            if (deadline == kNoDeadline && wait.limit) {
                deadline = wait_start + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(*wait.limit));
            }
            std::optional<double> left;
            if (deadline != kNoDeadline) {
                left = std::max(0.0, std::chrono::duration<double>(deadline - wait_start).count());
            }
            wait_for_events(left);
        } else {
            glfwPollEvents();
        }
        pump_gtk_events();
        pump_gtk_events_while_pasting(state->tasks);
        const bool woken = take_wake_up();
        if (wait.wait && !frame_due(events, woken, deadline)) {
            // Something of GLib's ended the wait (GTK's watch on the recent-files list, a
            // request for the clipboard) but nothing that is shown changed: no frame.
            if (hooks.after_idle_wake) hooks.after_idle_wake(*state, platform);
            continue;
        }
        frame_start = Clock::now();
        deadline = kNoDeadline;
        if (events.input_seen) {
            frames_left = kFramesAfterInput;
            events.input_seen = false;
        } else if (frames_left > 0) {
            --frames_left;
        }

        if (events.dropped_file) {
            platform.dropped_file = std::move(events.dropped_file);
            platform.dropped_files_not_opened = std::move(events.dropped_files_not_opened);
            events.dropped_file.reset();
            events.dropped_files_not_opened.clear();
        }
        if (outside_close_request().requested.exchange(false)) {
            // As the close button: frames follow, so that a question it raises is drawn.
            events.close_requested = true;
            frames_left = kFramesAfterInput;
        }
        if (events.close_requested) {
            platform.close_requested = true;
            events.close_requested = false;
        }
        platform.repaint_requested = false;
        platform.wake_after_seconds.reset();
        frame_update(*state, platform);
        draw_frame(window);
        if (std::string shown = window_title(*state); shown != title) {
            title = std::move(shown);
            glfwSetWindowTitle(window, title.c_str());
        }
        deliver_held_key_releases(window, events);
        if (hooks.after_frame) hooks.after_frame(*state, platform);
    }
    // The state owns the display texture: release it while the GL context still exists.
    state.reset();
}

}  // namespace

bool run_window_shell(std::string& error, const ShellHooks& hooks) {
    if (!glfwInit()) {
        error = glfw_error("the window system could not be initialised");
        return false;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    // On a screen of a higher density the window is as much larger (then fitted to the screen).
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    const WorkArea work_area = primary_work_area();
    const WindowSize size = fitted_window_size(work_area.width, work_area.height);
    GLFWwindow* window =
        glfwCreateWindow(size.width, size.height, kApplicationName, nullptr, nullptr);
    if (!window) {
        error = glfw_error("the window or its OpenGL 3 context could not be created");
        glfwTerminate();
        return false;
    }
    follow_content_scale(window);
    fit_window_into(window, work_area);
    WindowEvents events;
    glfwSetWindowUserPointer(window, &events);
    install_wake_callbacks(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is remembered between runs
    io.LogFilename = nullptr;
    // The side panel's controls can be reached with the arrow keys, Space and Enter too.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // A blinking text cursor would need a frame every half second while a number is typed
    // into a slider; a steady one lets the window sleep until the next key.
    io.ConfigInputTextCursorBlink = false;
    ImGui::StyleColorsDark();

    bool ok = ImGui_ImplGlfw_InitForOpenGL(window, true);
    if (ok) install_key_callback(window);
    if (ok && !ImGui_ImplOpenGL3_Init("#version 130")) {
        ImGui_ImplGlfw_Shutdown();
        ok = false;
    }
    if (!ok) {
        error = "the OpenGL 3 renderer could not be set up";
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
        glfwTerminate();
        return false;
    }
    // Made now, so the first frame's font upload replaces this texture instead of racing the
    // backend's own lazy creation.
    ImGui_ImplOpenGL3_CreateDeviceObjects();

    set_loop_running(true);
    run_loop(window, events, hooks);
    set_loop_running(false);

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return true;
}

void request_window_close() {
    OutsideCloseRequest& request = outside_close_request();
    const std::lock_guard<std::mutex> guard(request.lock);
    request.requested = true;
    if (request.loop_running) wake_event_wait();
}

}  // namespace pixveil
