// The command line: what each combination of words asks for, and what the real program does
// with --help, --version and an unknown option before any window opens.
#include "shell/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window_shell.h"
#include "x_test_processes.h"

namespace pixveil::test {
namespace {

using Action = CommandLine::Action;
using namespace std::chrono_literals;

TEST(CommandLine, ParsesEachCombinationOfWords) {
    struct Case {
        const char* rule;
        std::vector<std::string_view> words;
        Action action;
        std::vector<std::string> files;
        std::string error;
    };
    const std::vector<Case> cases = {
        // nothing given: the window opens empty, as without a command line
        {"empty", {}, Action::OpenWindow, {}, ""},
        // files are kept in the order given, spaces and all
        {"files", {"a.jpg", "dir/b c.png"}, Action::OpenWindow, {"a.jpg", "dir/b c.png"}, ""},
        // a lone dash is a file name, not an option
        {"dash", {"-"}, Action::OpenWindow, {"-"}, ""},
        // after "--" a word starting with a dash is a file
        {"end of options",
         {"--", "-x.png", "--help"},
         Action::OpenWindow,
         {"-x.png", "--help"},
         ""},
        {"help", {"--help"}, Action::ShowHelp, {}, ""},
        {"short help", {"-h", "a.png"}, Action::ShowHelp, {}, ""},
        {"version", {"a.png", "--version"}, Action::ShowVersion, {}, ""},
        // the first of help and version wins
        {"version then help", {"--version", "--help"}, Action::ShowVersion, {}, ""},
        // an unknown option refuses the whole line, even beside --help
        {"unknown", {"a.png", "--frobnicate"}, Action::Refuse, {}, "unknown option '--frobnicate'"},
        {"unknown beside help", {"--help", "-x"}, Action::Refuse, {}, "unknown option '-x'"},
        // options take no attached values and short options do not combine
        {"help with value", {"--help=all"}, Action::Refuse, {}, "unknown option '--help=all'"},
        {"combined short", {"-hv"}, Action::Refuse, {}, "unknown option '-hv'"},
        // the option is quoted with its control characters escaped, as it reaches a terminal
        {"controls", {"--\x1B]0;x\x07"}, Action::Refuse, {}, "unknown option '--\\x1b]0;x\\x07'"},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = parse_command_line(c.words);
        EXPECT_EQ(parsed.action, c.action) << c.rule;
        EXPECT_EQ(parsed.files, c.files) << c.rule;
        EXPECT_EQ(parsed.error, c.error) << c.rule;
    }
}

TEST(CommandLine, FilesReachTheShellAsAbsolutePathsInOrder) {
    const char* argv[] = {"pixveil", "rel/a.png", "/abs/b.jpg"};
    ShellHooks hooks;
    EXPECT_EQ(apply_command_line(3, argv, hooks), std::nullopt);
    ASSERT_EQ(hooks.files_to_open.size(), 2u);
    EXPECT_EQ(hooks.files_to_open[0], std::filesystem::current_path() / "rel/a.png");
    EXPECT_EQ(hooks.files_to_open[1], std::filesystem::path("/abs/b.jpg"));
}

// Runs the real program with `args` and no display, so a window it tried to open would fail
// with status 101; returns its status, standard output and standard error.
struct ProgramRun {
    std::optional<int> status;
    std::string out, err;
};

ProgramRun run_program(std::vector<std::string> args) {
    char out_path[] = "/tmp/pixveil_command_line_out_XXXXXX";
    char err_path[] = "/tmp/pixveil_command_line_err_XXXXXX";
    const int out_fd = mkstemp(out_path);
    const int err_fd = mkstemp(err_path);
    args.insert(args.begin(), PIXVEIL_PROGRAM);
    ProgramRun run;
    {
        Child program(args, {"DISPLAY=:59999", "WAYLAND_DISPLAY="}, out_fd, err_fd);
        if (program.started()) run.status = program.wait_for_exit(20s);
    }
    run.out = read_from_start(out_fd);
    run.err = read_from_start(err_fd);
    close(out_fd);
    close(err_fd);
    unlink(out_path);
    unlink(err_path);
    return run;
}

TEST(CommandLineProgram, HelpAndVersionPrintAndExitWithZeroAndUnknownOptionsWithTwo) {
    const ProgramRun help = run_program({"--help", "photo.jpg"});
    EXPECT_EQ(help.status, std::optional<int>(0));
    EXPECT_EQ(help.out, help_text());
    EXPECT_EQ(help.err, "");

    const ProgramRun version = run_program({"--version"});
    EXPECT_EQ(version.status, std::optional<int>(0));
    EXPECT_EQ(version.out.rfind("pixveil ", 0), 0u) << version.out;
    EXPECT_EQ(version.err, "");

    const ProgramRun unknown = run_program({"--bogus", "photo.jpg"});
    EXPECT_EQ(unknown.status, std::optional<int>(2));
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err.rfind("pixveil: unknown option '--bogus'\n", 0), 0u) << unknown.err;

    // a file alone goes on to the window, which cannot open here
    const ProgramRun file = run_program({"photo.jpg"});
    EXPECT_EQ(file.status, std::optional<int>(101)) << file.err;
}

}  // namespace
}  // namespace pixveil::test
