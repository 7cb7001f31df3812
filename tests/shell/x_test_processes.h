// Processes for the window tests: a child with its own environment, a private Xvfb display,
// and reading back what a child wrote to a file.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pixveil::test {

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
                killed_by_signal_ = !WIFEXITED(status);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return exit_status_;
    }

    // Whether the ended process died of a signal rather than exiting.
    bool killed_by_signal() const { return killed_by_signal_; }
    void send(int signal) const { kill(pid_, signal); }

  private:
    pid_t pid_ = -1;
    std::optional<int> exit_status_;
    bool killed_by_signal_ = false;
};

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

// Everything in the file open as `fd`, read from its start (where a child wrote its output).
inline std::string read_from_start(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        text.append(buffer, size_t(n));
    return text;
}

}  // namespace pixveil::test
