// Region files: the accepted shape, and every mistake refused with where it is.
#include "batch/region_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace pixveil::batch {
namespace {

// Feeds JSON text to parse_region_file, and names of real files to each_file_named_once and
// read_region_file, then checks the result together with the error text. The first two tests work
// on strings alone. The last one builds a small tree of folders and links on disk, since symbolic
// and hard links show only there that two names mean one file. The calls fill an error string
// owned by the test, which is matched where a refusal is expected and otherwise printed to explain
// a failure.
TEST(RegionFile, ReadsEveryMemberInTheOrderOfTheFile) {
    // The names are out of alphabetical order, so a reader that sorts its keys would be noticed.
    // The second rectangle starts below zero and reaches 2147483647, the largest signed 32-bit
    // value and one less than a number refused in the next test.
    const std::string text = R"({
        "z/last.png": {"rects": [[0, 0, 10, 10], [-4, 5, 2147483647, 6]]},
        "a/first.jpg": {"outlines": [[[0, 0], [9, 0], [4, 7]]], "block": 60},
        "empty.png": {"rects": []}
    })";
    std::string error;
    const auto entries = parse_region_file(text, error);
    ASSERT_TRUE(entries.has_value()) << error;
    // Stops the test on a wrong count, as the indexing below would run past the end.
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
    // An empty "rects" array still gives an entry, one without regions.
    EXPECT_TRUE((*entries)[2].regions.empty());
}

TEST(RegionFile, RefusesTheWholeFileForAnyMistake) {
    struct Case {
        const char* rule;
        std::string text;
        std::string error_part;  // the error mentions this
    };
    // The two range rows lie one step outside signed 32 bits, whose ends are -2147483648 and
    // 2147483647.
    const std::vector<Case> cases = {
        {"not JSON", "{\"a.png\": {\"rects\": [[0,0,1,1]]", "not valid JSON"},
        {"trailing text", "{} {}", "not valid JSON"},
        {"not an object", "[[0,0,1,1]]", "keys are file names"},
        // with the library's default the second entry would silently replace the first
        {"a file named twice", R"({"a.png": {"rects": [[0,0,1,1]]}, "a.png": {}})",
         "\"a.png\" is named twice"},
        // the library's default keeps only the last of two equal members
        {"a member given twice", R"({"a.png": {"rects": [[0,0,1,1]], "rects": [[2,2,3,3]]}})",
         "\"a.png\": \"rects\" is given twice"},
        {"block given twice", R"({"a.png": {"block": 8, "rects": [], "block": 9}})",
         "\"block\" is given twice"},
        {"a member given twice deeper down", R"({"a.png": {"rects": [{"x": 1, "x": 2}]}})",
         "\"x\" is given twice"},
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
        // A match anywhere in the error is enough, so the wording around the part may change
        // freely.
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.rule << ": " << error;
    }
}

TEST(RegionFile, RefusesOneFileNamedTwiceInAnySpelling) {
    namespace fs = std::filesystem;
    const fs::path dir = pixveil::test::scratch_directory();
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "other");
    for (const char* name : {"in/a.png", "in/b.png", "other/a.png"})
        std::ofstream(dir / name) << "x";
    fs::create_symlink(dir / "in", dir / "link");
    fs::create_symlink(dir / "in/a.png", dir / "alias.png");
    // A hard link needs its target to exist, so it comes after the files are written. Resolving
    // symbolic links leaves this path as it is; only the identity of the file on disk ties it to
    // in/a.png.
    fs::create_hard_link(dir / "in/a.png", dir / "hard.png");
    const std::string a = (dir / "in/a.png").string();
    // the same file spelt relative to the current directory, as the batch opens it
    const std::string relative = "./" + fs::relative(a, fs::current_path()).string();

    struct Case {
        const char* rule;
        std::string first, second;
        bool refused;
    };
    // Joining with / does not normalise a path, so the dots and the doubled slash reach the check
    // as written.
    const std::vector<Case> cases = {
        {"a dot", a, (dir / "in/./a.png").string(), true},
        {"a doubled slash", a, (dir / "in//a.png").string(), true},
        {"up and down again", a, (dir / "in/../in/a.png").string(), true},
        {"relative and absolute", relative, a, true},
        {"through a linked folder", a, (dir / "link/a.png").string(), true},
        {"a symbolic link to the file", (dir / "alias.png").string(), a, true},
        {"a hard link to the file", a, (dir / "hard.png").string(), true},
        // a file that does not exist (yet) is still one file
        {"a missing file", (dir / "in/gone.png").string(), (dir / "in/../in/gone.png").string(),
         true},
        {"two files of one name", a, (dir / "other/a.png").string(), false},
        {"two files of one folder", a, (dir / "in/b.png").string(), false},
    };
    for (const Case& c : cases) {
        std::vector<FileRegions> entries(2);
        entries[0].file = c.first;
        entries[1].file = c.second;
        std::string error;
        // The function returns true when the names differ, hence the negation: for "a dot" it must
        // return false, which turns into true and equals refused.
        EXPECT_EQ(!each_file_named_once(entries, error), c.refused) << c.rule << ": " << error;
        if (c.refused) {
            EXPECT_NE(error.find("name the same file"), std::string::npos) << c.rule << error;
        }
        // and so through the reader of the file, which the batch calls
        const fs::path json = dir / "regions.json";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the reader opens it, and trunc clears the previous row's text.
        std::ofstream(json, std::ios::trunc)
            << "{\"" << c.first << "\": {}, \"" << c.second << "\": {}}";
        // The rows with two different files expect a value, so an entry of {} has to be accepted.
        EXPECT_EQ(read_region_file(json, error).has_value(), !c.refused) << c.rule << ": " << error;
    }
}

}  // namespace
}  // namespace pixveil::batch
