// Text from outside the program made safe to show. File names, bytes quoted from a file's
// header and the messages of the libraries that read a file may hold control characters: shown
// raw, an escape sequence (ESC ] ... BEL, a C1 CSI) would drive the terminal that reads the
// error stream, a newline would forge a line of the status or of the batch's report, and a
// right-to-left override would make a name read as another. Every such text goes through
// escaped_text where it enters a message.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pixveil {

// `bytes` with every control character written out: C0 controls and DEL as \xHH ("\x1b"), C1
// control code points (U+0080 to U+009F) and the controls of direction and of line layout
// (U+061C, U+200E, U+200F, U+2028 to U+202E, U+2066 to U+2069) as \uHHHH ("\u009b"), and
// each byte of an ill-formed UTF-8 part as \xHH. Everything else, backslashes too, stays as it is,
// so the result holds no control character and escaping it again changes nothing.
std::string escaped_text(std::string_view bytes);

// The whole path, escaped in the same way.
std::string escaped_path(const std::filesystem::path& path);

}  // namespace pixveil
