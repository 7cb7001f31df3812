// Region files: the accepted shape, and every mistake refused with where it is.
#include "batch/region_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pixveil::batch {
namespace {

TEST(RegionFile, ReadsEveryMemberInTheOrderOfTheFile) {
    const std::string text = R"({
        "z/last.png": {"rects": [[0, 0, 10, 10], [-4, 5, 2147483647, 6]]},
        "a/first.jpg": {"outlines": [[[0, 0], [9, 0], [4, 7]]], "block": 60},
        "empty.png": {}
    })";
    std::string error;
    const auto entries = parse_region_file(text, error);
    ASSERT_TRUE(entries.has_value()) << error;
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].file, "z/last.png");  // file order, not sorted
    EXPECT_EQ((*entries)[0].regions.rects,
              (std::vector<PixelRect>{{0, 0, 10, 10}, {-4, 5, 2147483647, 6}}));
    EXPECT_FALSE((*entries)[0].block_given);
    EXPECT_EQ((*entries)[1].file, "a/first.jpg");
    ASSERT_EQ((*entries)[1].regions.outlines.size(), 1u);
    EXPECT_EQ((*entries)[1].regions.outlines[0], (std::vector<PixelPos>{{0, 0}, {9, 0}, {4, 7}}));
    EXPECT_EQ((*entries)[1].regions.block_size, 60u);
    EXPECT_TRUE((*entries)[1].block_given);
    EXPECT_TRUE((*entries)[2].regions.empty());
}

TEST(RegionFile, RefusesTheWholeFileForAnyMistake) {
    struct Case {
        const char* rule;
        std::string text;
        std::string error_part;  // the error mentions this
    };
    const std::vector<Case> cases = {
        {"not JSON", "{\"a.png\": {\"rects\": [[0,0,1,1]]", "not valid JSON"},
        {"trailing text", "{} {}", "not valid JSON"},
        {"not an object", "[[0,0,1,1]]", "keys are file names"},
        // with the library's default the second entry would silently replace the first
        {"a file named twice", R"({"a.png": {"rects": [[0,0,1,1]]}, "a.png": {}})",
         "\"a.png\" is named twice"},
        {"a misspelt key", R"({"a.png": {"rect": [[0,0,1,1]]}})", "unknown key \"rect\""},
        {"three numbers", R"({"a.png": {"rects": [[0,0,1]]}})", "rects[0]"},
        {"a fraction", R"({"a.png": {"rects": [[0,0,1.5,2]]}})", "whole number"},
        {"a string for a number", R"({"a.png": {"rects": [["0",0,1,2]]}})", "whole number"},
        {"beyond 32 bits", R"({"a.png": {"rects": [[0,0,2147483648,2]]}})", "out of range"},
        {"below 32 bits", R"({"a.png": {"rects": [[-2147483649,0,1,2]]}})", "out of range"},
        {"outline of two points", R"({"a.png": {"outlines": [[[0,0],[1,1]]]}})", "at least three"},
        {"point of three numbers", R"({"a.png": {"outlines": [[[0,0],[1,1],[2,2,2]]]}})",
         "points [X, Y]"},
        {"block outside the slider", R"({"a.png": {"block": 2}})", "block"},
        {"rects not an array", R"({"a.png": {"rects": {"x": 1}}})", "expected an array"},
        {"entry not an object", R"({"a.png": [[0,0,1,1]]})", "expected an object"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_region_file(c.text, error).has_value()) << c.rule;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.rule << ": " << error;
    }
}

}  // namespace
}  // namespace pixveil::batch
