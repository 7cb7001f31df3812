// Running jobs: an output is either a complete new file or the old file untouched, also where
// the output folder refuses the temporary file that a replacement needs.
#include "batch/batch_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editing/layers.h"
#include "fileio/atomic_file.h"
#include "fileio/image_codec.h"
#include "support/file_bytes.h"

namespace pixveil::batch {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using test::read_bytes;
using test::write_bytes;

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

class BatchRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(PIXVEIL_TEST_TMP_DIR) / "batch_run" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::error_code ignored;  // a folder left read-only by an interrupted run
        fs::permissions(dir / "out", fs::perms::owner_all, ignored);
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        RgbaImage picture = make_blank_image(40, 30);
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            picture.pixels[i] = uint8_t(i * 37 % 251);
        Bytes png;
        std::string error;
        ASSERT_TRUE(encode_image(picture, "png", png, error)) << error;
        write_bytes(dir / "photo.png", png);

        job.input = dir / "photo.png";
        job.output = dir / "out" / "photo.png";
        job.extension = "png";
        job.regions.rects.push_back(PixelRect{0, 0, 20, 20});
        write_bytes(job.output, old_output);
    }
    void TearDown() override { inject_atomic_write_failure(AtomicWriteStep::None, 0); }

    // Runs the one job; the reason it failed, or "" when it was written.
    std::string run() {
        std::string reason;
        BatchReport report;
        report.finished = [&](const BatchJob&, const JobOutcome& outcome) {
            reason = outcome.error;
        };
        const BatchProgress progress = run_batch({job}, 1, report);
        EXPECT_EQ(progress.done, 1u);
        EXPECT_EQ(progress.failed, reason.empty() ? 0u : 1u);
        return reason;
    }

    fs::path dir;
    BatchJob job;
    const Bytes old_output = Bytes(5000, 0x42);
};

TEST_F(BatchRun, AFolderThatRefusesTheReplacementFailsTheFileAndLeavesTheOldOneIntact) {
    struct Case {
        const char* rule;
        AtomicWriteStep step;
        int error_number;
    };
    const Case cases[] = {
        {"no new file may be made in the folder", AtomicWriteStep::CreateTemporary, EACCES},
        {"files in the folder may not be replaced", AtomicWriteStep::Rename, EPERM},
    };
    for (const Case& c : cases) {
        struct stat before {};
        ASSERT_EQ(::stat(job.output.c_str(), &before), 0);
        inject_atomic_write_failure(c.step, c.error_number);
        const std::string reason = run();
        inject_atomic_write_failure(AtomicWriteStep::None, 0);

        EXPECT_NE(reason.find("cannot replace the file whole"), std::string::npos)
            << c.rule << ": " << reason;
        EXPECT_NE(reason.find(std::strerror(c.error_number)), std::string::npos) << reason;
        EXPECT_EQ(read_bytes(job.output), old_output) << c.rule;
        struct stat after {};
        ASSERT_EQ(::stat(job.output.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.rule;
        EXPECT_EQ(entries(dir / "out"), std::vector<std::string>{"photo.png"}) << c.rule;
    }
    // The same folder, once it accepts the file, gets the masked picture.
    EXPECT_EQ(run(), "");
    EXPECT_NE(read_bytes(job.output), old_output);
}

TEST_F(BatchRun, AReadOnlyFolderFailsTheFileWhereThePermissionsHold) {
    // A process running as root creates files in any folder; the injected failure above
    // stands in for this case there.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores the folder's permissions";
    fs::permissions(dir / "out", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string reason = run();
    fs::permissions(dir / "out", fs::perms::owner_all);
    EXPECT_NE(reason.find("cannot replace the file whole"), std::string::npos) << reason;
    EXPECT_EQ(read_bytes(job.output), old_output);
}

TEST_F(BatchRun, TheProgramsOwnSaveStillWritesSuchAFileInPlace) {
    // The fallback the batch turns down stays the default, used by the program's save.
    const Bytes bytes = {1, 2, 3, 4, 5};
    for (const AtomicWriteStep step : {AtomicWriteStep::CreateTemporary, AtomicWriteStep::Rename}) {
        write_bytes(job.output, old_output);
        inject_atomic_write_failure(step, EACCES);
        std::string error;
        const std::optional<FileWrite> written = write_file_atomically(job.output, bytes, error);
        inject_atomic_write_failure(AtomicWriteStep::None, 0);
        EXPECT_EQ(written, FileWrite::WrittenInPlace) << error;
        EXPECT_EQ(read_bytes(job.output), bytes);
    }
}

}  // namespace
}  // namespace pixveil::batch
