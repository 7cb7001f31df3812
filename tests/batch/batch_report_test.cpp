// What --files-from reads and what --report writes: lists split by newline or NUL, and one
// JSON object per line whose fields read back as they were, whatever the names hold.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/batch_report_file.h"
#include "batch/file_list.h"

namespace pixveil::batch {
namespace {

using Names = std::vector<std::string>;

TEST(FileList, SplitsAtTheSeparatorAndLeavesOutEmptyNames) {
    using namespace std::string_literals;
    struct Case {
        const char* rule;
        std::string text;
        ListSeparator separator;
        Names names;
    };
    const std::vector<Case> cases = {
        {"lines, the last without its line feed",
         "a.png\nb c.jpg\nlast.png",
         ListSeparator::Newline,
         {"a.png", "b c.jpg", "last.png"}},
        {"blank lines and a list written on Windows",
         "\na.png\r\n\r\n\nb.png\n",
         ListSeparator::Newline,
         {"a.png", "b.png"}},
        // find -print0: a name may hold a line feed or a carriage return
        {"NUL-ended names keep every other byte",
         "line\nfeed.png\0 sp.png\0cr\r\0\0"s,
         ListSeparator::Nul,
         {"line\nfeed.png", " sp.png", "cr\r"}},
        {"nothing", "", ListSeparator::Newline, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_file_list(c.text, c.separator), c.names) << c.rule;
}

TEST(BatchReportLine, HoldsEveryFieldAndReadsBackWhateverTheNamesHold) {
    BatchJob job;
    job.input = "in/\"quoted\"\n\x01name \xff.png";  // a quote, a line feed, a control byte,
    job.output = "out/名前.png";                     // a byte that is not UTF-8, and Japanese
    JobOutcome outcome;
    outcome.status = JobStatus::Failed;
    outcome.error = "broken \xfe";
    outcome.seconds = 1.23456;
    outcome.counts = MaskCounts{4, 1, 2};
    const std::string line = report_line(job, outcome);
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one line per input";
    const nlohmann::json read = nlohmann::json::parse(line);
    const std::string input = read.at("input");
    EXPECT_EQ(input.rfind("in/\"quoted\"", 0), 0u) << input;
    EXPECT_NE(input.find("name \xEF\xBF\xBD.png"), std::string::npos) << input;
    EXPECT_EQ(read.at("output"), "out/名前.png");
    EXPECT_EQ(read.at("status"), "failed");
    EXPECT_EQ(read.at("error"), "broken \xEF\xBF\xBD");
    EXPECT_EQ(read.at("areas"), 4);
    EXPECT_EQ(read.at("faces"), 1);
    EXPECT_EQ(read.at("text_lines"), 2);
    EXPECT_DOUBLE_EQ(read.at("seconds").get<double>(), 1.235);
    for (const JobStatus status :
         {JobStatus::Written, JobStatus::Skipped, JobStatus::Failed, JobStatus::Interrupted}) {
        outcome.status = status;
        EXPECT_EQ(nlohmann::json::parse(report_line(job, outcome)).at("status"),
                  status_name(status));
    }
}

}  // namespace
}  // namespace pixveil::batch
