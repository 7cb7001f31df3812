// Writes that a termination or a crash cuts off: a termination signal removes the temporary
// files under way and refuses later writes; a later write into the folder removes what a
// killed writer left, and never what a live one is writing; a file with other names (hard
// links) is written in place so that every name shows the new bytes.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fileio/atomic_file.h"
#include "fileio/file_write_registry.h"
#include "fileio/stale_temporary_files.h"
#include "fileio/termination_signals.h"
#include "support/file_bytes.h"
#include "support/scratch_directory.h"

namespace pixveil {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test::read_bytes;
using test::write_bytes;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ino_t inode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// A file held open and locked as a live writer holds its temporary file.
class HeldLock {
  public:
    explicit HeldLock(const fs::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_GE(fd_, 0) << path;
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~HeldLock() { ::close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

  private:
    int fd_;
};

TEST(StaleTemporaryFiles, AWriteRemovesWhatEndedWritersLeftAndNothingElse) {
    const fs::path dir = test::scratch_directory();
    const fs::path left = dir / ".pixveil-save-4242-00000000deadbeef.tmp";
    write_bytes(left, Bytes(1000, 7));  // its writer was killed: nobody holds its lock
    const fs::path live = dir / ".pixveil-save-4343-00000000cafef00d.tmp";
    const HeldLock writer(live);
    // Names that only look alike, a folder and a link of the naming: none is a stale file.
    const std::vector<std::string> kept = {"pixveil-save-1-2.tmp", ".pixveil-save-1-2.tmp.png",
                                           ".pixveil-save-.tm", "photo.png"};
    for (const std::string& name : kept)
        write_bytes(dir / name, Bytes(10, 1));
    fs::create_directory(dir / ".pixveil-save-dir.tmp");
    fs::create_symlink("photo.png", dir / ".pixveil-save-link.tmp");

    std::string error;
    ASSERT_TRUE(write_file_atomically(dir / "out.png", Bytes{1, 2, 3}, error)) << error;

    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(live)) << "a live writer's file is kept";
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {".pixveil-save-4343-00000000cafef00d.tmp",
                                     ".pixveil-save-dir.tmp", ".pixveil-save-link.tmp", "out.png"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir), expected);
    EXPECT_EQ(read_bytes(dir / "photo.png"), Bytes(10, 1)) << "the link's target is intact";
}

TEST(FileWriteRegistry, AbandoningRemovesTheTemporaryFilesAndRefusesLaterWrites) {
    const fs::path dir = test::scratch_directory();
    const fs::path temporary = dir / ".pixveil-save-1-1.tmp";
    // Abandoning cannot be undone, so it happens in a child process.
    EXPECT_EXIT(
        {
            const int fd = create_registered_temporary_file(temporary);
            if (fd < 0 || ::write(fd, "half", 4) != 4) ::_exit(10);
            abandon_file_writes();
            if (fs::exists(temporary)) ::_exit(11);
            std::string error;
            if (write_file_atomically(dir / "later.png", Bytes{1}, error)) ::_exit(12);
            if (error != std::strerror(ECANCELED)) ::_exit(13);
            if (create_registered_temporary_file(dir / ".pixveil-save-2-2.tmp") >= 0) ::_exit(14);
            if (run_commit_step([] { return true; })) ::_exit(15);
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{});
}

TEST(TerminationSignals, ASignalRemovesTheTemporaryFilesAndEndsWithItsStatus) {
    const fs::path dir = test::scratch_directory();
    const fs::path temporary = dir / ".pixveil-save-3-3.tmp";
    EXPECT_EXIT(
        {
            // Ignored when the program starts (nohup): it stays ignored.
            std::signal(SIGHUP, SIG_IGN);
            if (!watch_termination_signals(
                    [](int signal, int) { end_process_after_signal(signal); })) {
                ::_exit(10);
            }
            if (create_registered_temporary_file(temporary) < 0) ::_exit(11);
            std::raise(SIGHUP);
            std::raise(SIGTERM);
            // The watching thread ends the process; this one only waits, as a busy writer.
            for (int i = 0; i < 1000; ++i)
                ::usleep(10000);
            ::_exit(12);
        },
        ::testing::ExitedWithCode(interrupted_exit_status(SIGTERM)), "");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{});
}

class LinkedFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::scratch_directory();
        write_bytes(dir / "photo.png", old_bytes);
        fs::create_hard_link(dir / "photo.png", dir / "same.png");
    }
    fs::path dir;
    const Bytes old_bytes = Bytes(4000, 0x42);
    const Bytes new_bytes = Bytes(1500, 0x17);
};

TEST_F(LinkedFile, IsWrittenInPlaceSoThatEveryNameShowsTheNewBytes) {
    // A file that merely has the safety copy's name is the user's: it stays as it is, and the
    // write goes on without a copy.
    for (const bool name_taken : {false, true}) {
        if (name_taken) write_bytes(safety_copy_name(dir / "photo.png"), Bytes(3, 9));
        const ino_t inode = inode_of(dir / "photo.png");
        std::string error;
        EXPECT_EQ(write_file_atomically(dir / "photo.png", new_bytes, error),
                  FileWrite::LinkedFileWrittenInPlace)
            << error;
        EXPECT_EQ(read_bytes(dir / "photo.png"), new_bytes);
        EXPECT_EQ(read_bytes(dir / "same.png"), new_bytes) << "the other name";
        EXPECT_EQ(inode_of(dir / "photo.png"), inode);
        std::vector<std::string> expected = {"photo.png", "same.png"};
        if (name_taken) {
            expected.insert(expected.begin(), "photo.pixveil-safety-copy.png");
            EXPECT_EQ(read_bytes(safety_copy_name(dir / "photo.png")), Bytes(3, 9));
        }
        EXPECT_EQ(names_in(dir), expected) << "no safety copy or temporary file stays";
        write_bytes(dir / "photo.png", old_bytes);
    }
}

TEST_F(LinkedFile, IsRefusedWhereOnlyAWholeReplacementIsAllowed) {
    std::string error;
    EXPECT_FALSE(
        write_file_atomically(dir / "same.png", new_bytes, error, InPlaceFallback::Refused));
    EXPECT_NE(error.find("hard links"), std::string::npos) << error;
    EXPECT_EQ(read_bytes(dir / "photo.png"), old_bytes);
    EXPECT_EQ(read_bytes(dir / "same.png"), old_bytes);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"photo.png", "same.png"}));
}

TEST(SafetyCopyName, KeepsTheExtensionSoTheCopyOpensAsAPicture) {
    EXPECT_EQ(safety_copy_name("/a/photo.jpg"), fs::path("/a/photo.pixveil-safety-copy.jpg"));
    EXPECT_EQ(safety_copy_name("b.tar.png"), fs::path("b.tar.pixveil-safety-copy.png"));
    EXPECT_EQ(safety_copy_name("noext"), fs::path("noext.pixveil-safety-copy"));
}

}  // namespace
}  // namespace pixveil
