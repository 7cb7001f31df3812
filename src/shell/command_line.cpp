// Parsing the program's command line, and acting on it before the window opens.
#include "shell/command_line.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "fileio/escaped_text.h"
#include "shell/window_shell.h"

namespace pixveil {

namespace {

// The length test comes first because front() on an empty string_view is undefined; an empty word
// therefore counts as a file name, as "-" does.
bool is_option(std::string_view word) {
    return word.size() > 1 && word.front() == '-';
}

// Relative names are taken from the directory the program was started in, as a file manager
// or a shell means them; made absolute now, they name the same file as a drop of it would.
std::filesystem::path as_dropped(const std::string& file) {
    // The error_code overload reports failure without a filesystem_error, for instance when the
    // current directory has been removed; the name is then kept as typed.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return error ? std::filesystem::path(file) : absolute;
}

}  // namespace

// Help and version requests are only remembered in `request` until every word is read, since a
// later unknown option must still be able to refuse the line. For "a.png --help --bogus", files
// holds a.png and request holds ShowHelp when --bogus is reached; the result is Refuse, with files
// emptied.
CommandLine parse_command_line(std::span<const std::string_view> arguments) {
    CommandLine result;
    std::optional<CommandLine::Action> request;
    bool options_ended = false;
    for (const std::string_view word : arguments) {
        // Testing options_ended first makes every word after the first "--" a file name, even
        // another "--": "-- -- -x" yields the files "--" and "-x".
        if (options_ended || !is_option(word)) {
            result.files.emplace_back(word);
        } else if (word == "--") {
            options_ended = true;
        } else if (word == "--help" || word == "-h") {
            // Set only while still empty, so the earlier request stays: "--version -h" shows the
            // version.
            if (!request) request = CommandLine::Action::ShowHelp;
        } else if (word == "--version") {
            if (!request) request = CommandLine::Action::ShowVersion;
        } else {
            result.action = CommandLine::Action::Refuse;
            result.error = "unknown option '" + escaped_text(word) + "'";
            result.files.clear();
            return result;
        }
    }
    if (request) {
        result.action = *request;
        result.files.clear();
    }
    return result;
}

std::string help_text() {
    return "Usage: pixveil [OPTION]... [FILE]...\n"
           "Hides parts of a photograph behind a mosaic of square blocks.\n"
           "\n"
           "FILE is opened in the window exactly as if it had been dropped onto it. One picture\n"
           "is edited at a time: of several files the first is opened, and the status line names\n"
           "the others as not opened. Use \"--\" before a file name that starts with \"-\".\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "\n"
           "Pictures opened: JPEG, PNG, WebP, BMP, TGA, TIFF, PNM/PAM, QOI, GIF, HEIC/HEIF, AVIF,\n"
           "JPEG XL. To mask many files without a window, see pixveil-batch --help.\n"
           "\n"
           "A JPEG opened as stored (no Exif turn) and saved as JPEG keeps its own data outside\n"
           "the mask: every block group (MCU) that no mark touches is copied unchanged and only\n"
           "the touched ones are coded again, with the file's own quality tables; the status\n"
           "line then says so. Other JPEGs are saved at quality 75.\n";
}

std::string version_text() {
    // PIXVEIL_VERSION has to expand to a string literal, because the three pieces are joined by
    // the compiler as adjacent literals.
    return "pixveil " PIXVEIL_VERSION "\n";
}

// `hooks` is touched only on the OpenWindow path; each other action returns its exit status from
// inside the switch.
std::optional<int> apply_command_line(int argc, const char* const* argv, ShellHooks& hooks) {
    std::vector<std::string_view> arguments;
    // Starts at 1 to skip the program name. The views point into argv, which stays valid
    // throughout, and the parser copies the file names into strings of its own.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    const CommandLine command = parse_command_line(arguments);
    switch (command.action) {
        case CommandLine::Action::ShowHelp:
            std::fputs(help_text().c_str(), stdout);
            return 0;
        case CommandLine::Action::ShowVersion:
            std::fputs(version_text().c_str(), stdout);
            return 0;
        case CommandLine::Action::Refuse:
            // The message is passed as an argument and not as the format, so a "%" in the user's
            // word is printed literally.
            std::fprintf(stderr, "pixveil: %s\nTry 'pixveil --help' for more information.\n",
                         command.error.c_str());
            return 2;
        case CommandLine::Action::OpenWindow:
            break;
    }
    for (const std::string& file : command.files)
        hooks.files_to_open.push_back(as_dropped(file));
    return std::nullopt;
}

}  // namespace pixveil
