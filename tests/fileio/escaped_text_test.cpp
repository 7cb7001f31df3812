// Escaping outside text: every control character and every ill-formed byte is written out,
// everything else passes, and the result is safe to escape again.
#include "fileio/escaped_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileio/path_text.h"

namespace pixveil {
namespace {

// True when `text` is well-formed UTF-8 without C0, DEL or C1 control characters.
bool free_of_controls(const std::string& text) {
    if (!is_valid_utf8(text)) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = uint8_t(text[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (byte == 0xC2 && i + 1 < text.size() && uint8_t(text[i + 1]) <= 0x9F) return false;
    }
    return true;
}

TEST(EscapedText, ControlsAndIllFormedBytesAreWrittenOut) {
    using namespace std::string_literals;
    struct Case {
        const char* rule;
        std::string bytes, shown;
    };
    const std::vector<Case> cases = {
        {"text passes, Japanese and emoji too", "写真 😀 a/b\\c.png", "写真 😀 a/b\\c.png"},
        {"a terminal title sequence", "\x1B]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"a colour sequence", "\x1B[31mred", "\\x1b[31mred"},
        {"a forged line", "a.png\nwritten b.png\r", "a.png\\x0awritten b.png\\x0d"},
        {"a NUL inside", "a\0b"s, "a\\x00b"},
        {"a tab", "a\tb", "a\\x09b"},
        {"DEL", "a\x7F", "a\\x7f"},
        {"the C1 CSI as a code point",
         "\xC2\x9B"
         "2J",
         "\\u009b2J"},
        {"the first and last C1 code points", "\xC2\x80\xC2\x9F", "\\u0080\\u009f"},
        {"no-break space is no control", "\xC2\xA0", "\xC2\xA0"},
        {"the CSI byte alone is ill-formed UTF-8",
         "\x9B"
         "2J",
         "\\x9b2J"},
        {"a cut sequence at the end", "ok\xE5\x86", "ok\\xe5\\x86"},
        {"an overlong form, byte by byte", "\xC0\x9B", "\\xc0\\x9b"},
        {"a surrogate, byte by byte", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        // Shown raw, these reorder or break the text around them: "a\u202egnp.exe" would
        // read as "aexe.png".
        {"a right-to-left override", "a\xE2\x80\xAEgnp.exe", "a\\u202egnp.exe"},
        {"the other directional controls",
         "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9",
         "\\u061c\\u200e\\u200f\\u202a\\u2066\\u2069"},
        {"line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "a\\u2028b\\u2029"},
        {"joiners and Arabic pass", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 \xD8\xB5",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 \xD8\xB5"},
    };
    for (const Case& c : cases) {
        const std::string shown = escaped_text(c.bytes);
        EXPECT_EQ(shown, c.shown) << c.rule;
        EXPECT_TRUE(free_of_controls(shown)) << c.rule;
        EXPECT_EQ(escaped_text(shown), shown) << c.rule << ": escaping again changed it";
    }
    EXPECT_EQ(escaped_path(std::filesystem::path("/in/\x1B]0;x\x07.png")),
              "/in/\\x1b]0;x\\x07.png");
}

TEST(EscapedText, EveryByteStringComesOutFreeOfControls) {
    // Every single byte and every pair of bytes, with text around them.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string bytes = {'x', char(a), char(b), 'y'};
            const std::string shown = escaped_text(bytes);
            ASSERT_TRUE(free_of_controls(shown)) << a << " " << b << ": " << shown;
            ASSERT_EQ(escaped_text(shown), shown) << a << " " << b;
        }
    }
}

}  // namespace
}  // namespace pixveil
