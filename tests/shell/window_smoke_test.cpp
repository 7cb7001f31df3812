// The real program in a real window: started on a private Xvfb display it shows a window titled
// "Pixveil", opens the file named on its command line, and ends with status 0 when the window
// is closed as a window manager closes it;
// without a display it ends with status 101 and one line on the error stream.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "x_test_processes.h"

namespace pixveil::test {
namespace {

using namespace std::chrono_literals;

std::optional<std::string> window_name(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        std::string text = name;
        XFree(name);
        return text;
    }
    return std::nullopt;
}

// Searches the whole window tree for a window named `name`.
std::optional<Window> find_window(Display* display, Window root, const std::string& name) {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root_return, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        if (window_name(display, children[i]) == name) {
            found = children[i];
        } else {
            found = find_window(display, children[i], name);
        }
    }
    if (children) XFree(children);
    return found;
}

// Counts the frames a program draws into a window of another process: every frame's picture
// reaches the window (software GL puts its image there), which the X server reports as damage.
class FrameCounter {
  public:
    FrameCounter(Display* display, Window window) : display_(display) {
        int error_base = 0;
        if (!XDamageQueryExtension(display, &event_base_, &error_base)) return;
        damage_ = XDamageCreate(display, window, XDamageReportNonEmpty);
        XSync(display, False);
    }
    ~FrameCounter() {
        if (damage_) XDamageDestroy(display_, damage_);
    }
    FrameCounter(const FrameCounter&) = delete;
    FrameCounter& operator=(const FrameCounter&) = delete;

    bool works() const { return damage_ != 0; }

    // Takes the reports that arrived; each one, once taken, is cleared so the next drawing
    // reports anew.
    int frames() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == event_base_ + XDamageNotify) {
                XDamageSubtract(display_, damage_, 0, 0);
                ++frames_;
            }
        }
        return frames_;
    }

  private:
    Display* display_;
    int event_base_ = 0;
    Damage damage_ = 0;
    int frames_ = 0;
};

// Looks for the window titled "Pixveil" until it is there or `give_up` passes; fails at once
// when the program ends before showing it.
void wait_for_window(Display* display, Child& program,
                     std::chrono::steady_clock::time_point give_up, std::optional<Window>& window) {
    while (!window && std::chrono::steady_clock::now() < give_up) {
        window = find_window(display, DefaultRootWindow(display), "Pixveil");
        if (!window) std::this_thread::sleep_for(100ms);
        ASSERT_FALSE(program.wait_for_exit(0ms).has_value()) << "ended before showing a window";
    }
}

bool program_exists() {
    return access(PIXVEIL_PROGRAM, X_OK) == 0;
}

TEST(WindowSmoke, WindowTitledPixveilAppearsAndClosingItExitsWithZero) {
    ASSERT_TRUE(program_exists()) << PIXVEIL_PROGRAM;
    VirtualDisplay server;
    if (server.name().empty()) GTEST_SKIP() << "Xvfb could not start";

    // A file named on the command line is opened in the first frame, as a drop would be: a
    // missing one reports the failed open on the error stream.
    char err_path[] = "/tmp/pixveil_window_smoke_err_XXXXXX";
    const int err_fd = mkstemp(err_path);
    ASSERT_GE(err_fd, 0);
    Child program({PIXVEIL_PROGRAM, "no/such/file.png", "second.png"},
                  {"DISPLAY=" + server.name(), "LIBGL_ALWAYS_SOFTWARE=1"}, -1, err_fd);
    ASSERT_TRUE(program.started());

    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    std::optional<Window> window;
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    ASSERT_NO_FATAL_FAILURE(wait_for_window(display, program, give_up, window));
    ASSERT_TRUE(window.has_value()) << "no window titled Pixveil";
    std::optional<FrameCounter> counter(std::in_place, display, *window);
    ASSERT_TRUE(counter->works()) << "the X server reports no damage";
    auto error_text = [&] {
        std::string text;
        char buffer[512];
        ssize_t n = 0;
        off_t offset = 0;
        while ((n = pread(err_fd, buffer, sizeof(buffer), offset)) > 0) {
            text.append(buffer, size_t(n));
            offset += n;
        }
        return text;
    };
    const std::string expected = "Error loading image: ";
    while (error_text().find(expected) == std::string::npos &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(50ms);
    }
    const std::string errors = error_text();
    close(err_fd);
    unlink(err_path);
    EXPECT_EQ(errors.rfind(expected, 0), 0u) << errors;
    // The program goes on drawing after the failed open: the pointer moving over the window
    // asks for frames, and a few of them must reach it.
    const int drawn_before = counter->frames();
    const auto frames_give_up = std::chrono::steady_clock::now() + 30s;
    for (int step = 0; counter->frames() < drawn_before + 3 &&
                       std::chrono::steady_clock::now() < frames_give_up &&
                       !program.wait_for_exit(0ms).has_value();
         ++step) {
        XWarpPointer(display, 0, *window, 0, 0, 0, 0, 100 + step % 200, 100 + step % 150);
        XFlush(display);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GE(counter->frames(), drawn_before + 3) << "no frames drawn after the failed open";
    EXPECT_FALSE(program.wait_for_exit(0ms).has_value());

    // close as a window manager's close button does
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, *window, False, NoEventMask, &event);
    XSync(display, False);
    counter.reset();  // before the connection it uses closes
    XCloseDisplay(display);

    EXPECT_EQ(program.wait_for_exit(20s), std::optional<int>(0));
}

TEST(WindowSmoke, ToldToEndItClosesTheWindowAsItsCloseButtonDoes) {
    // Without unsaved edits nothing is asked: the window closes, and the status says that the
    // program was told to end, where before the signal killed it on the spot.
    ASSERT_TRUE(program_exists()) << PIXVEIL_PROGRAM;
    VirtualDisplay server;
    if (server.name().empty()) GTEST_SKIP() << "Xvfb could not start";
    Child program({PIXVEIL_PROGRAM}, {"DISPLAY=" + server.name(), "LIBGL_ALWAYS_SOFTWARE=1"});
    ASSERT_TRUE(program.started());
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    std::optional<Window> window;
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    ASSERT_NO_FATAL_FAILURE(wait_for_window(display, program, give_up, window));
    XCloseDisplay(display);
    ASSERT_TRUE(window.has_value()) << "no window titled Pixveil";
    program.send(SIGTERM);
    EXPECT_EQ(program.wait_for_exit(20s), std::optional<int>(128 + SIGTERM));
    EXPECT_FALSE(program.killed_by_signal()) << "the signal killed the program";
}

TEST(WindowSmoke, WithoutADisplayItExitsWith101AndSaysWhy) {
    ASSERT_TRUE(program_exists()) << PIXVEIL_PROGRAM;
    char path[] = "/tmp/pixveil_window_smoke_XXXXXX";
    const int err_fd = mkstemp(path);
    ASSERT_GE(err_fd, 0);
    std::optional<int> status;
    {
        // a display number nothing listens on
        Child program({PIXVEIL_PROGRAM}, {"DISPLAY=:59999", "WAYLAND_DISPLAY="}, -1, err_fd);
        ASSERT_TRUE(program.started());
        status = program.wait_for_exit(20s);
    }
    const std::string text = read_from_start(err_fd);
    close(err_fd);
    unlink(path);

    EXPECT_EQ(status, std::optional<int>(101));
    const std::string prefix = "Failed to run application: ";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix) << text;
    EXPECT_GT(text.size(), prefix.size() + 1) << "no description";
    // one line
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

}  // namespace
}  // namespace pixveil::test
