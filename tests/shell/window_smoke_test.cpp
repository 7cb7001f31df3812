// The real program in a real window: started on a private Xvfb display it shows a window titled
// "Pixveil" and ends with status 0 when the window is closed as a window manager closes it;
// without a display it ends with status 101 and one line on the error stream.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pixveil::test {
namespace {

using namespace std::chrono_literals;

// A child process started with an extra environment; killed if still running at the end.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
          int stdout_fd = -1, int stderr_fd = -1) {
        std::vector<std::string> env_strings = extra_env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool overridden = false;
            for (const std::string& extra : extra_env) {
                overridden |=
                    entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
            }
            if (!overridden) env_strings.push_back(entry);
        }
        std::vector<char*> args, env;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env_strings)
            env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
        if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0 && !exit_status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // The exit status, or nothing if the process has not ended within `timeout` (or died of a
    // signal, reported as 128 + the signal).
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!exit_status_ && std::chrono::steady_clock::now() < end) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return exit_status_;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> exit_status_;
};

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

// A private X server: Xvfb picks a free display number and writes it to a pipe.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        server_.emplace(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "1600x1000x24", "-nolisten", "tcp"},
            std::vector<std::string>{});
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    const std::string& name() const { return name_; }

  private:
    std::optional<Child> server_;
    std::string name_;
};

bool program_exists() {
    return access(PIXVEIL_PROGRAM, X_OK) == 0;
}

TEST(WindowSmoke, WindowTitledPixveilAppearsAndClosingItExitsWithZero) {
    ASSERT_TRUE(program_exists()) << PIXVEIL_PROGRAM;
    VirtualDisplay server;
    if (server.name().empty()) GTEST_SKIP() << "Xvfb could not start";

    // arguments are ignored
    Child program({PIXVEIL_PROGRAM, "--ignored", "some/file.png"},
                  {"DISPLAY=" + server.name(), "LIBGL_ALWAYS_SOFTWARE=1"});
    ASSERT_TRUE(program.started());

    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    std::optional<Window> window;
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (!window && std::chrono::steady_clock::now() < give_up) {
        window = find_window(display, DefaultRootWindow(display), "Pixveil");
        if (!window) std::this_thread::sleep_for(100ms);
        ASSERT_FALSE(program.wait_for_exit(0ms).has_value()) << "ended before showing a window";
    }
    ASSERT_TRUE(window.has_value()) << "no window titled Pixveil";
    std::this_thread::sleep_for(500ms);  // a few frames drawn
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
    XCloseDisplay(display);

    EXPECT_EQ(program.wait_for_exit(20s), std::optional<int>(0));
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
    std::string text;
    lseek(err_fd, 0, SEEK_SET);
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(err_fd, buffer, sizeof(buffer))) > 0)
        text.append(buffer, size_t(n));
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
