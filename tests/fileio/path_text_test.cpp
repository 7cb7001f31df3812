// Path texts: ill-formed UTF-8 replaced the way Unicode recommends, and the path pieces that
// opening and saving look at.
#include "fileio/path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pixveil {
namespace {

// A std::string and not a bare literal, so that + can join it with the literals in the tables.
const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

TEST(PathText, IllFormedPartsBecomeOneReplacementEachMaximalSubpart) {
    struct Case {
        const char* rule;
        std::string bytes, text;
    };
    // A subpart runs on while the bytes could still start a valid character. F0 9F 98 is a proper
    // start, so it gives one replacement. After E0 only A0 to BF may follow, so in E0 80 80 each
    // byte stands alone and gives three.
    const std::vector<Case> cases = {
        {"ASCII and well-formed text pass", "a/写真 😀.png", "a/写真 😀.png"},
        {"a lone continuation byte", "a\x80z", "a" + kR + "z"},
        {"a truncated four-byte sequence is one subpart", "\xF0\x9F\x98z", kR + "z"},
        {"a truncated sequence at the very end", "ok\xE5\x86", "ok" + kR},
        {"overlong two-byte forms are two subparts", "\xC0\xAF", kR + kR},
        {"overlong three-byte forms: each byte alone", "\xE0\x80\x80", kR + kR + kR},
        {"surrogates: each byte alone", "\xED\xA0\x80", kR + kR + kR},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kR + kR + kR + kR},
        {"bytes that never occur", "\xFE\xFF", kR + kR},
        {"the largest scalar value is fine", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_with_replacement(c.bytes), c.text) << c.rule;
        // Text is valid exactly when replacement leaves it unchanged.
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.rule;
    }
}

TEST(PathText, VisibleCharacters) {
    struct Case {
        std::string text;
        bool visible;
    };
    // Empty text has nothing visible, and the White_Space characters outside ASCII count like a
    // plain space.
    const std::vector<Case> cases = {
        {"", false},
        {" \t\r\n\v\f", false},
        {"\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000\u0085", false},
        {" x ", true},
        {"\u200B", true},  // zero width space is not White_Space
        {"\xFF", true},    // an ill-formed byte is not white space
    };
    for (const Case& c : cases)
        EXPECT_EQ(has_visible_character(c.text), c.visible) << c.text;
}

TEST(PathText, PathPieces) {
    struct Case {
        std::string path;
        std::optional<std::string> last, extension;
        std::string parent;
    };
    // An empty extension and none are different: "name." ends in a dot and gives "", while
    // ".bashrc" and "plain" give nullopt. A trailing slash is ignored, so "/a/b/" yields "b" with
    // parent "/a". A final ".." is no name, yet its parent is still "/a".
    const std::vector<Case> cases = {
        {"/photos/cat.jpg", "cat.jpg", "jpg", "/photos"},
        {"cat.jpg", "cat.jpg", "jpg", ""},
        {"/cat.jpg", "cat.jpg", "jpg", "/"},
        {"/a/archive.tar.gz", "archive.tar.gz", "gz", "/a"},
        {"/a/.bashrc", ".bashrc", std::nullopt, "/a"},
        {"/a/name.", "name.", "", "/a"},
        {"/a.d/plain", "plain", std::nullopt, "/a.d"},
        {"/a/b/", "b", std::nullopt, "/a"},
        {"/", std::nullopt, std::nullopt, ""},
        {"/a/..", std::nullopt, std::nullopt, "/a"},
        {"", std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(last_component(c.path), c.last) << c.path;
        EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
        EXPECT_EQ(parent_directory_text(c.path), c.parent) << c.path;
    }
    // Unlike the path text, a name with an ill-formed byte is not repaired but reported as absent.
    EXPECT_EQ(file_name_text("/x/ok\xFF.png"), std::nullopt);
    EXPECT_EQ(file_name_text("/x\xFF/ok.png"), "ok.png") << "only the last component counts";
}

}  // namespace
}  // namespace pixveil
