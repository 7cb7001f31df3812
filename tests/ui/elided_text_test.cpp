// Shortening a message to a width: whole characters, then "…".
#include "ui/elided_text.h"

#include <gtest/gtest.h>

namespace pixveil {
namespace {

// Every character (every UTF-8 lead byte) 10 wide.
float ten_per_character(std::string_view s) {
    float width = 0;
    for (char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) width += 10;
    }
    return width;
}

TEST(ElidedText, KeepsWholeCharactersAndEndsWithAnEllipsis) {
    struct Case {
        const char* text;
        float width;
        const char* expected;
    };
    const Case cases[] = {
        {"6 件の候補", 60, "6 件の候補"},               // fits exactly
        {"6 件の候補を適用しました", 60, "6 件の候…"},  // five characters and the ellipsis
        {"画像を開けませんでした", 25, "画…"},          // never half of a character
        {"abc", 5, "…"},                                // no room: the ellipsis alone
        {"", 0, ""},
        {"first line\nsecond", 1000, "first line…"},  // a message keeps to one line
        {"\r\nafter", 1000, "…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elided_text(c.text, c.width, ten_per_character), c.expected)
            << c.text << " in " << c.width;
    }
}

}  // namespace
}  // namespace pixveil
