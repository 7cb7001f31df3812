// The program's command line: file names to open, --help and --version. Parsing is a pure
// function; apply_command_line prints what a request for help or version asks for and hands
// the files to the window shell.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pixveil {

struct ShellHooks;

struct CommandLine {
    enum class Action { OpenWindow, ShowHelp, ShowVersion, Refuse };
    Action action = Action::OpenWindow;
    // The file operands in the order given (for OpenWindow).
    std::vector<std::string> files;
    // Why the command line was refused (for Refuse), one line without the program name.
    std::string error;
};

// `arguments` are the words after the program name. "--" ends the options, so a file whose
// name starts with "-" can follow it; a lone "-" is a file name. An unknown option refuses the
// whole command line, even beside --help; otherwise the first of --help/-h and --version wins.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

// The texts printed by --help and --version, each ending in a line feed.
std::string help_text();
std::string version_text();

// Exit status for the process when the command line ends it before a window opens (help,
// version, or a refused command line, reported on the standard error stream with status 2);
// nothing when the window should open, with the files to open put into `hooks`.
std::optional<int> apply_command_line(int argc, const char* const* argv, ShellHooks& hooks);

}  // namespace pixveil
