// The real pixveil-batch told to end half-way, and run where earlier runs were killed: it
// leaves no temporary file and no half-written output, says which files it gave up, ends with
// a status that tells it was interrupted, and removes the temporary files of killed runs while
// keeping a live writer's. A file with other names (hard links) is not replaced in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "editing/layers.h"
#include "fileio/image_codec.h"
#include "support/file_bytes.h"
#include "support/scratch_directory.h"

namespace pixveil::batch {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;
using test::read_bytes;
using test::write_bytes;

// Noise, so that every file takes the encoder a while and no two are alike.
Bytes noisy_png(uint32_t width, uint32_t height, uint32_t seed) {
    RgbaImage image = make_blank_image(width, height);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : image.pixels) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    Bytes png;
    std::string error;
    EXPECT_TRUE(encode_image(image, "png", png, error)) << error;
    return png;
}

std::string text_of(const fs::path& file) {
    const Bytes bytes = read_bytes(file);
    return std::string(bytes.begin(), bytes.end());
}

size_t count_with_prefix(const fs::path& folder, const std::string& prefix) {
    size_t count = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        count += e.path().filename().string().rfind(prefix, 0) == 0;
    return count;
}

// pixveil-batch started with its output and error streams in files.
class RunningBatch {
  public:
    RunningBatch(const std::vector<std::string>& args, const fs::path& out, const fs::path& err,
                 const fs::path& in = "/dev/null") {
        std::vector<std::string> words = {PIXVEIL_BATCH_PROGRAM};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningBatch() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RunningBatch(const RunningBatch&) = delete;
    RunningBatch& operator=(const RunningBatch&) = delete;

    bool started() const { return pid_ > 0; }
    void send(int signal) const { ::kill(pid_, signal); }
    bool ended() {
        int raw = 0;
        if (!status_ && ::waitpid(pid_, &raw, WNOHANG) == pid_) status_ = raw;
        return status_.has_value();
    }
    // The raw wait status once the program has ended, within `limit`.
    std::optional<int> wait(std::chrono::seconds limit) {
        const auto give_up = std::chrono::steady_clock::now() + limit;
        while (!ended() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(10ms);
        return status_;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The report's lines by input, each read as JSON: a line cut off would fail to parse.
std::map<std::string, nlohmann::json> report_lines(const fs::path& report) {
    const std::string text = text_of(report);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "a line was left unfinished";
    std::map<std::string, nlohmann::json> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(entry.is_discarded()) << line;
        if (entry.is_discarded()) continue;
        EXPECT_TRUE(lines.emplace(entry.at("input").get<std::string>(), entry).second)
            << "two lines for " << entry.at("input");
    }
    return lines;
}

// Waits until `folder` holds `count` pictures ("p..."), or the run ends, or a minute passes.
void wait_for_outputs(RunningBatch& run, const fs::path& folder, size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!run.ended() && std::chrono::steady_clock::now() < give_up &&
           (!fs::exists(folder) || count_with_prefix(folder, "p") < count)) {
        std::this_thread::sleep_for(2ms);
    }
}

class BatchInterruption : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::scratch_directory();
        fs::create_directories(dir / "in");
    }
    std::vector<std::string> inputs(size_t count, uint32_t width, uint32_t height) {
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i) {
            const fs::path file = dir / "in" / ("p" + std::to_string(1000 + i) + ".png");
            write_bytes(file, noisy_png(width, height, uint32_t(i)));
            names.push_back(file.string());
        }
        return names;
    }
    fs::path dir;
};

TEST_F(BatchInterruption, ASignalHalfWayLeavesWholeOutputsOnlyAndSaysItWasInterrupted) {
    const std::vector<std::string> files = inputs(48, 700, 500);
    struct Case {
        int signal;
        const char* name;
    };
    for (const Case c : {Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}}) {
        const fs::path out = dir / (std::string("out-") + c.name);
        const fs::path report = dir / (std::string("report-") + c.name + ".jsonl");
        std::vector<std::string> args = {"--rect", "0,0,300,200", "-j",       "3",
                                         "-o",     out.string(),  "--report", report.string()};
        args.insert(args.end(), files.begin(), files.end());
        RunningBatch run(args, dir / "stdout.txt", dir / "stderr.txt");
        ASSERT_TRUE(run.started());
        // Half-way: once the first outputs are there, while the other threads write theirs.
        wait_for_outputs(run, out, 3);
        ASSERT_FALSE(run.ended()) << c.name << ": the batch ended before it was told to";
        run.send(c.signal);
        const std::optional<int> status = run.wait(60s);
        ASSERT_TRUE(status) << c.name << ": still running";
        ASSERT_TRUE(WIFEXITED(*status)) << c.name << ": died of signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 128 + c.signal) << c.name;

        const std::string summary = text_of(dir / "stdout.txt");
        EXPECT_NE(summary.find(std::string("interrupted by ") + c.name), std::string::npos)
            << summary;
        EXPECT_NE(summary.find("not started"), std::string::npos) << summary;
        EXPECT_EQ(count_with_prefix(out, ".pixveil-save-"), 0u) << c.name;
        // Every output that is there is whole and reported written; every file given up has
        // none, and the report and the error stream say so.
        const std::string errors = text_of(dir / "stderr.txt");
        const std::map<std::string, nlohmann::json> lines = report_lines(report);
        size_t written = 0;
        size_t given_up_count = 0;
        for (const std::string& input : files) {
            const fs::path output = out / fs::path(input).filename();
            const bool given_up = errors.find(input + ": interrupted") != std::string::npos;
            const auto line = lines.find(input);
            const std::string status =
                line == lines.end() ? "" : line->second.at("status").get<std::string>();
            EXPECT_EQ(given_up, status == "interrupted") << input;
            given_up_count += given_up;
            if (given_up && line != lines.end()) {
                EXPECT_NE(line->second.at("error").get<std::string>().find(c.name),
                          std::string::npos);
            }
            EXPECT_EQ(fs::exists(output), status == "written") << input << ": " << status;
            if (!fs::exists(output)) continue;
            std::string error;
            EXPECT_TRUE(decode_image(read_bytes(output), "png", error)) << output << ": " << error;
            ++written;
        }
        EXPECT_GE(written, 3u);
        EXPECT_LT(written, files.size()) << c.name << ": the signal came too late to test";
        EXPECT_EQ(lines.size(), written + given_up_count) << "files not started have no line";
    }
}

TEST_F(BatchInterruption, AKilledRunGoesOnWithSkipExistingAndEndsAsOneRunWould) {
    std::vector<std::string> files = inputs(40, 500, 400);
    // A name with a line feed in it can only be given in a NUL-separated list.
    const fs::path odd = dir / "in" / "p odd\nname.png";
    fs::rename(files[7], odd);
    files[7] = odd.string();
    std::string list;
    for (const std::string& f : files)
        list += f + '\0';
    write_bytes(dir / "list", Bytes(list.begin(), list.end()));
    auto args = [&](const fs::path& out, const fs::path& report) {
        // The plain mosaic, so that two runs write the same bytes (the protected one draws
        // fresh randomness for every run).
        return std::vector<std::string>{"--plain",
                                        "--rect",
                                        "10,10,200,150",
                                        "-j",
                                        "3",
                                        "-o",
                                        out.string(),
                                        "--files-from",
                                        "-",
                                        "-0",
                                        "--skip-existing",
                                        "--report",
                                        report.string()};
    };
    {
        RunningBatch whole(args(dir / "whole", dir / "whole.jsonl"), dir / "stdout.txt",
                           dir / "stderr.txt", dir / "list");
        const std::optional<int> status = whole.wait(120s);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << text_of(dir / "stderr.txt");
    }

    std::set<std::string> first_written;
    {
        RunningBatch killed(args(dir / "out", dir / "first.jsonl"), dir / "stdout.txt",
                            dir / "stderr.txt", dir / "list");
        wait_for_outputs(killed, dir / "out", 4);
        ASSERT_FALSE(killed.ended()) << "the run ended before it was killed";
        killed.send(SIGKILL);
        ASSERT_TRUE(killed.wait(60s));
        // Valid up to its last line; every file it calls written is whole.
        for (const auto& [input, line] : report_lines(dir / "first.jsonl")) {
            EXPECT_EQ(line.at("status"), "written") << input;
            const fs::path output = line.at("output").get<std::string>();
            EXPECT_EQ(read_bytes(output), read_bytes(dir / "whole" / output.filename())) << input;
            first_written.insert(input);
        }
    }
    std::set<std::string> there_before;
    for (const std::string& f : files) {
        if (fs::exists(dir / "out" / fs::path(f).filename())) there_before.insert(f);
    }
    EXPECT_LT(there_before.size(), files.size()) << "the kill came too late to test";

    RunningBatch resumed(args(dir / "out", dir / "second.jsonl"), dir / "stdout.txt",
                         dir / "stderr.txt", dir / "list");
    const std::optional<int> status = resumed.wait(120s);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << text_of(dir / "stderr.txt");
    const std::map<std::string, nlohmann::json> second = report_lines(dir / "second.jsonl");
    EXPECT_EQ(second.size(), files.size());
    for (const std::string& f : files) {
        const auto line = second.find(f);
        ASSERT_NE(line, second.end()) << f;
        // Only what was missing is done again.
        EXPECT_EQ(line->second.at("status"), there_before.count(f) ? "skipped" : "written") << f;
        const fs::path name = fs::path(f).filename();
        EXPECT_EQ(read_bytes(dir / "out" / name), read_bytes(dir / "whole" / name)) << f;
    }
    // What the killed run was writing is gone too.
    EXPECT_EQ(count_with_prefix(dir / "out", ".pixveil-save-"), 0u);
    EXPECT_EQ(count_with_prefix(dir / "out", "p"), files.size());
    // A file is reported once it is in place, so the report may lag the folder by what each of
    // the three threads had just renamed: four outputs mean at least one line.
    EXPECT_GE(first_written.size(), 1u);
    for (const std::string& f : first_written)
        EXPECT_EQ(there_before.count(f), 1u) << f;
}

TEST_F(BatchInterruption, ARunRemovesTheTemporaryFilesOfKilledRunsAndKeepsALiveWritersOwn) {
    const std::vector<std::string> files = inputs(1, 64, 48);
    fs::create_directories(dir / "out");
    const fs::path killed = dir / "out" / ".pixveil-save-9999-0123456789abcdef.tmp";
    write_bytes(killed, Bytes(70000, 3));
    // A writer that is still at it holds its file locked; this process stands in for it.
    const fs::path live = dir / "out" / ".pixveil-save-9998-0123456789abcdef.tmp";
    const int held = ::open(live.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    RunningBatch run({"--rect", "0,0,10,10", "-o", (dir / "out").string(), files.front()},
                     dir / "stdout.txt", dir / "stderr.txt");
    const std::optional<int> status = run.wait(60s);
    ::close(held);
    ASSERT_TRUE(status && WIFEXITED(*status)) << text_of(dir / "stderr.txt");
    EXPECT_EQ(WEXITSTATUS(*status), 0) << text_of(dir / "stderr.txt");
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(dir / "out" / "p1000.png"));
}

TEST_F(BatchInterruption, AFileWithOtherNamesIsNotReplacedInPlace) {
    const std::vector<std::string> files = inputs(1, 64, 48);
    const fs::path other = dir / "other-name.png";
    fs::create_hard_link(files.front(), other);
    const Bytes original = read_bytes(other);
    RunningBatch run({"--rect", "0,0,10,10", "--in-place", files.front()}, dir / "stdout.txt",
                     dir / "stderr.txt");
    const std::optional<int> status = run.wait(60s);
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const std::string errors = text_of(dir / "stderr.txt");
    EXPECT_NE(errors.find("has 2 names (hard links)"), std::string::npos) << errors;
    // Neither name shows a masked picture the other lacks.
    EXPECT_EQ(read_bytes(files.front()), original);
    EXPECT_EQ(read_bytes(other), original);
}

}  // namespace
}  // namespace pixveil::batch
