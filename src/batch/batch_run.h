// Running planned jobs on several threads: each picture is masked, encoded and written
// atomically on one thread; a failure is reported and the other files go on. A run can be
// abandoned from another thread (a termination signal): the files under way are given up
// without a trace on the disk and reported as interrupted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "batch/batch_document.h"
#include "batch/batch_plan.h"

namespace pixveil::batch {

struct BatchProgress {
    size_t done = 0;  // ended so far: written, skipped, failed or interrupted
    size_t failed = 0;
    size_t skipped = 0;      // left alone, as their outputs existed
    size_t interrupted = 0;  // abandoned while under way
    size_t total = 0;
    // Written as JPEG from a JPEG input's own coefficients, kept outside the mask.
    size_t jpeg_kept = 0;
};

enum class JobStatus {
    Written,     // the output is whole on the disk
    Skipped,     // the output existed already and was left alone
    Failed,      // refused or failed: `error` says why; nothing was written
    Interrupted  // abandoned under way: nothing was written, no temporary file is left
};

struct JobOutcome {
    JobStatus status = JobStatus::Written;
    std::string error;     // Failed, Interrupted: the reason
    double seconds = 0.0;  // from the job's start to its end (or its abandonment)
    MaskCounts counts;     // Written: what was found and masked
    // Written: a JPEG input's coefficients were kept outside the mask (kept_jpeg.h).
    bool jpeg_kept = false;
};

// The name of the status in reports: "written", "skipped", "failed", "interrupted".
const char* status_name(JobStatus status);

// What is done with a job whose output exists already.
enum class ExistingOutput {
    Replaced,  // masked and written again
    Skipped    // outputs are written whole or not at all, so an existing one is done
};

struct BatchReport {
    // Called as each file ends, and for each file under way when the run is abandoned; from
    // any thread, but never from two at once.
    std::function<void(const BatchJob&, const JobOutcome&)> finished;
    // Called after each file, under the same lock.
    std::function<void(const BatchProgress&)> progress;
};

// One batch, run once.
class BatchRun {
  public:
    BatchRun(const std::vector<BatchJob>& jobs, const BatchReport& report,
             ExistingOutput existing = ExistingOutput::Replaced);

    // Runs every job (refused ones only count as failed) on `threads` threads (0: one per
    // hardware thread), this one among them, until all have ended or the run is abandoned.
    // Returns the counts.
    BatchProgress run(unsigned threads);

    // From another thread, for a process about to end: abandons the process's file writes
    // (abandon_file_writes), so that no output is half-written and no temporary file stays;
    // reports each job under way, as written if its file was already in place and as
    // interrupted otherwise, with `reason`; and starts and reports no job after it. Returns the
    // counts at that point. The worker threads are left to the end of the process.
    BatchProgress abandon(const std::string& reason);

  private:
    enum class JobState : uint8_t { Waiting, Running, OutputWritten, Ended };

    void work();
    void end_job(size_t index, JobOutcome outcome);  // under `lock_`

    const std::vector<BatchJob>& jobs_;
    const BatchReport& report_;
    const ExistingOutput existing_;
    std::mutex lock_;
    bool abandoned_ = false;  // under `lock_`
    BatchProgress progress_;  // under `lock_`
    std::atomic<size_t> next_{0};
    std::unique_ptr<std::atomic<JobState>[]> states_;
    std::vector<double> started_;  // under `lock_`: seconds since `epoch_`, per job
    // What a job masked, set before its state becomes OutputWritten (which publishes it).
    std::vector<MaskCounts> written_counts_;
    const double epoch_;
};

// Runs every job as BatchRun::run does.
BatchProgress run_batch(const std::vector<BatchJob>& jobs, unsigned threads,
                        const BatchReport& report);

}  // namespace pixveil::batch
