// Planning a batch: which areas each file gets, where it is written, and what is refused.
#include "batch/batch_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace pixveil::batch {
namespace {

namespace fs = std::filesystem;

class BatchPlan : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = pixveil::test::scratch_directory();
        fs::create_directories(dir / "in");
        fs::create_directories(dir / "other");
        for (const char* name : {"in/a.png", "in/b.jpg", "other/a.png", "in/noext"})
            std::ofstream(dir / name) << "x";
        fs::create_symlink(dir / "in", dir / "link");
    }

    BatchOptions options_for(std::vector<std::string> files) {
        BatchOptions options;
        options.regions.rects.push_back(PixelRect{0, 0, 4, 4});
        options.output_dir = (dir / "out").string();
        for (std::string& f : files)
            options.files.push_back((dir / f).string());
        return options;
    }

    fs::path dir;
};

TEST_F(BatchPlan, WritesEachFileIntoTheDirectoryInItsOwnOrTheChosenFormat) {
    BatchOptions options = options_for({"in/a.png", "in/b.jpg"});
    std::vector<BatchJob> jobs = plan_batch(options, {});
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].output, dir / "out" / "a.png");
    EXPECT_EQ(jobs[0].extension, "png");
    EXPECT_EQ(jobs[1].output, dir / "out" / "b.jpg");
    EXPECT_EQ(jobs[1].extension, "jpg");
    for (const BatchJob& job : jobs)
        EXPECT_EQ(job.refusal, "") << job.input;

    options.format = "webp";
    jobs = plan_batch(options, {});
    EXPECT_EQ(jobs[0].output, dir / "out" / "a.webp");
    EXPECT_EQ(jobs[1].extension, "webp");
}

TEST_F(BatchPlan, RefusesToReplaceAnInputOrToWriteOneFileTwice) {
    struct Case {
        const char* rule;
        std::vector<std::string> files;
        std::string output_dir;  // relative to the test directory
        std::vector<bool> refused;
    };
    const std::vector<Case> cases = {
        // the output directory is the input's own
        {"own directory", {"in/a.png"}, "in", {true}},
        // the same directory reached through a symbolic link
        {"linked directory", {"in/a.png"}, "link", {true}},
        // the first would be written over the second input, the second over itself
        {"another input", {"in/a.png", "other/a.png"}, "other", {true, true}},
        // an output that is no input is fine beside the inputs
        {"beside the inputs", {"other/a.png"}, "in", {false}},
        // two inputs of one name: the second would replace the first's result
        {"same name twice", {"in/a.png", "other/a.png"}, "out", {false, true}},
        {"one file named twice", {"in/a.png", "in/../in/a.png"}, "out", {false, true}},
        // without an extension the format is unknown
        {"no extension", {"in/noext"}, "out", {true}},
        // a name ending in "/" names no file: refused itself, it takes no output from the file
        {"a trailing slash first", {"in/a.png/", "in/a.png"}, "out", {true, false}},
    };
    for (const Case& c : cases) {
        BatchOptions options = options_for(c.files);
        options.output_dir = (dir / c.output_dir).string();
        const std::vector<BatchJob> jobs = plan_batch(options, {});
        ASSERT_EQ(jobs.size(), c.refused.size()) << c.rule;
        for (size_t i = 0; i < jobs.size(); ++i)
            EXPECT_EQ(!jobs[i].refusal.empty(), c.refused[i])
                << c.rule << " #" << i << ": " << jobs[i].refusal;
    }
}

TEST_F(BatchPlan, InPlaceReplacesEachInputOnce) {
    BatchOptions options = options_for({"in/a.png", "in/./a.png"});
    options.output_dir.reset();
    options.in_place = true;
    const std::vector<BatchJob> jobs = plan_batch(options, {});
    EXPECT_EQ(jobs[0].output, jobs[0].input);
    EXPECT_EQ(jobs[0].refusal, "");
    EXPECT_NE(jobs[1].refusal, "");  // the same file again
}

TEST_F(BatchPlan, RegionFileEntriesAddToTheCommandLinesAreas) {
    FileRegions a;
    a.file = (dir / "in" / "." / "a.png").string();  // found however the path is spelt
    a.regions.rects.push_back(PixelRect{5, 5, 9, 9});
    a.regions.block_size = 30;
    a.block_given = true;
    FileRegions b;
    b.file = (dir / "in" / "b.jpg").string();
    b.regions.outlines.push_back({{0, 0}, {3, 0}, {0, 3}});

    BatchOptions options = options_for({"in/a.png", "in/b.jpg", "other/a.png"});
    std::vector<BatchJob> jobs = plan_batch(options, {a, b});
    EXPECT_EQ(jobs[0].regions.rects, (std::vector<PixelRect>{{0, 0, 4, 4}, {5, 5, 9, 9}}));
    EXPECT_EQ(jobs[0].regions.block_size, 30u);  // the file's own block size
    EXPECT_EQ(jobs[1].regions.outlines.size(), 1u);
    EXPECT_EQ(jobs[1].regions.block_size, kDefaultBlockSize);
    EXPECT_EQ(jobs[2].regions.rects.size(), 1u);  // not in the file: the command line's only

    // --block given on the command line wins over the file's
    options.regions.block_size = 8;
    options.block_given = true;
    jobs = plan_batch(options, {a, b});
    EXPECT_EQ(jobs[0].regions.block_size, 8u);

    // without areas of its own, a file the region file does not name is refused, never copied
    // unmasked; without FILE arguments the region file's files are the inputs
    options = options_for({"other/a.png"});
    options.regions.rects.clear();
    jobs = plan_batch(options, {a, b});
    EXPECT_NE(jobs[0].refusal, "");
    options.files.clear();
    jobs = plan_batch(options, {a, b});
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].input, fs::path(b.file));
}

TEST_F(BatchPlan, AFileArgumentFindsItsEntryHoweverEitherSpellsTheName) {
    fs::create_hard_link(dir / "in/a.png", dir / "hard.png");
    FileRegions entry;
    entry.file = (dir / "in/a.png").string();
    entry.regions.rects.push_back(PixelRect{5, 5, 9, 9});
    const std::string relative = fs::relative(dir / "in/a.png", fs::current_path()).string();
    // (the FILE argument, the entry's name), each naming in/a.png
    const std::vector<std::pair<std::string, std::string>> spellings = {
        {relative, entry.file},
        {"./" + relative, entry.file},
        {entry.file, relative},
        {(dir / "in//a.png").string(), entry.file},
        {(dir / "link/../in/a.png").string(), entry.file},
        {(dir / "link/a.png").string(), entry.file},
        {entry.file, (dir / "link/a.png").string()},
        {(dir / "hard.png").string(), entry.file},
    };
    for (const auto& [argument, name] : spellings) {
        BatchOptions options = options_for({});
        options.files = {argument};
        entry.file = name;
        const std::vector<BatchJob> jobs = plan_batch(options, {entry});
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].regions.rects, (std::vector<PixelRect>{{0, 0, 4, 4}, {5, 5, 9, 9}}))
            << argument << " against " << name;
    }
    // another file of the same name is not the entry's
    BatchOptions options = options_for({"other/a.png"});
    entry.file = (dir / "in/a.png").string();
    EXPECT_EQ(plan_batch(options, {entry})[0].regions.rects.size(), 1u);
}

}  // namespace
}  // namespace pixveil::batch
