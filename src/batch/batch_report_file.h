// The report of --report: one JSON object per line and per input, written as each file ends,
// each line with one write so that a run killed at any moment leaves a report whose every
// line is whole (the last one complete or absent).
#pragma once

#include <optional>
#include <string>

#include "batch/batch_plan.h"
#include "batch/batch_run.h"

namespace pixveil::batch {

// The line for one input, without its line feed: {"input", "output", "status", "error",
// "areas", "faces", "text_lines", "seconds"}. Names that are not valid UTF-8 have the bytes
// that are not replaced by U+FFFD.
std::string report_line(const BatchJob& job, const JobOutcome& outcome);

class BatchReportFile {
  public:
    // Creates or empties `path`; nothing, with `error` set, when it cannot be written.
    static std::optional<BatchReportFile> create(const std::string& path, std::string& error);

    BatchReportFile(BatchReportFile&& other) noexcept;
    BatchReportFile& operator=(BatchReportFile&& other) noexcept;
    BatchReportFile(const BatchReportFile&) = delete;
    ~BatchReportFile();

    // Appends the line; false when the system refused it (a full disk), which is reported once
    // by the caller while the run goes on.
    bool add(const BatchJob& job, const JobOutcome& outcome);

  private:
    explicit BatchReportFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace pixveil::batch
