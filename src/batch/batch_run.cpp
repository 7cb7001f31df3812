// The batch's worker threads.
#include "batch/batch_run.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "batch/batch_document.h"
#include "editing/usable_cores.h"
#include "fileio/atomic_file.h"
#include "fileio/file_write_registry.h"

namespace pixveil::batch {

namespace {

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether something is at `path` (a link is followed: a link to a missing file is nothing).
bool output_exists(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// Masks and writes one job; `in_place` is called the moment its file is whole on the disk.
JobOutcome process(const BatchJob& job, ExistingOutput existing,
                   const std::function<void(const MaskCounts&)>& in_place) {
    JobOutcome outcome;
    if (!job.refusal.empty()) {
        outcome.status = JobStatus::Failed;
        outcome.error = job.refusal;
        return outcome;
    }
    if (existing == ExistingOutput::Skipped && output_exists(job.output)) {
        outcome.status = JobStatus::Skipped;
        return outcome;
    }
    std::string error;
    try {
        const std::optional<std::vector<uint8_t>> bytes = mask_picture_file(
            job.input, job.regions, job.extension,
            job.keep_metadata ? MetadataChoice::Kept : MetadataChoice::Essential, error,
            draw_stroke_key, &outcome.counts, &outcome.jpeg_kept);
        // Never written in place: an output is a complete new file or the old one untouched.
        if (bytes && write_file_atomically(job.output, *bytes, error, InPlaceFallback::Refused,
                                           [&] { in_place(outcome.counts); })) {
            return outcome;
        }
    } catch (const std::bad_alloc&) {
        error = "not enough memory for this picture";
    }
    outcome.status = file_writes_abandoned() ? JobStatus::Interrupted : JobStatus::Failed;
    outcome.error = std::move(error);
    outcome.counts = MaskCounts{};
    outcome.jpeg_kept = false;
    return outcome;
}

}  // namespace

const char* status_name(JobStatus status) {
    switch (status) {
        case JobStatus::Written:
            return "written";
        case JobStatus::Skipped:
            return "skipped";
        case JobStatus::Failed:
            return "failed";
        case JobStatus::Interrupted:
            return "interrupted";
    }
    return "failed";
}

BatchRun::BatchRun(const std::vector<BatchJob>& jobs, const BatchReport& report,
                   ExistingOutput existing)
    : jobs_(jobs),
      report_(report),
      existing_(existing),
      states_(new std::atomic<JobState>[jobs.size()]),
      started_(jobs.size(), 0.0),
      written_counts_(jobs.size()),
      epoch_(seconds_now()) {
    progress_.total = jobs.size();
    for (size_t i = 0; i < jobs.size(); ++i)
        states_[i] = JobState::Waiting;
}

void BatchRun::end_job(size_t index, JobOutcome outcome) {
    states_[index] = JobState::Ended;
    ++progress_.done;
    if (outcome.status == JobStatus::Failed) ++progress_.failed;
    if (outcome.status == JobStatus::Skipped) ++progress_.skipped;
    if (outcome.status == JobStatus::Interrupted) ++progress_.interrupted;
    if (outcome.status == JobStatus::Written && outcome.jpeg_kept) ++progress_.jpeg_kept;
    if (report_.finished) report_.finished(jobs_[index], outcome);
    if (report_.progress) report_.progress(progress_);
}

void BatchRun::work() {
    for (size_t i = next_++; i < jobs_.size(); i = next_++) {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (abandoned_) return;
            states_[i] = JobState::Running;
            started_[i] = seconds_now() - epoch_;
        }
        JobOutcome outcome = process(jobs_[i], existing_, [this, i](const MaskCounts& counts) {
            written_counts_[i] = counts;
            states_[i] = JobState::OutputWritten;
        });
        const std::lock_guard<std::mutex> guard(lock_);
        if (abandoned_) return;  // reported by the abandonment
        outcome.seconds = seconds_now() - epoch_ - started_[i];
        end_job(i, std::move(outcome));
    }
}

BatchProgress BatchRun::run(unsigned threads) {
    const unsigned cores = usable_cores();
    if (threads == 0) threads = cores;
    threads = unsigned(std::min<size_t>(threads, std::max<size_t>(jobs_.size(), 1)));
    // Each file's own parallel steps (the mosaic, the PNG encoder, the detectors' grey copy)
    // get a part of the cores, so that they do not start a full set of threads per file.
    const unsigned share = (cores + threads - 1) / threads;
    auto worker = [this, share] {
        const CoreShare part(share);
        // The text recogniser runs OpenMP teams of several threads, which the share does not
        // reach. A worker with fewer than four cores of its own runs them on itself: no level
        // of parallel regions may be active on this thread. (With the share, twelve screenshots
        // with --faces --text took half the time and half the processor time they took before.)
        if (share < 4) omp_set_max_active_levels(0);
        work();
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // fewer threads: the same files, only slower
        }
    }
    worker();
    for (std::thread& t : pool)
        t.join();
    const std::lock_guard<std::mutex> guard(lock_);
    return progress_;
}

BatchProgress BatchRun::abandon(const std::string& reason) {
    // First the disk: once this returns, every file that was put in place has said so, and no
    // other will be.
    abandon_file_writes();
    const std::lock_guard<std::mutex> guard(lock_);
    if (abandoned_) return progress_;
    abandoned_ = true;
    const double now = seconds_now() - epoch_;
    for (size_t i = 0; i < jobs_.size(); ++i) {
        const JobState state = states_[i];
        if (state != JobState::Running && state != JobState::OutputWritten) continue;
        JobOutcome outcome;
        outcome.seconds = now - started_[i];
        outcome.counts = written_counts_[i];
        if (state == JobState::Running) {
            outcome.counts = MaskCounts{};
            outcome.status = JobStatus::Interrupted;
            outcome.error = reason;
        }
        end_job(i, std::move(outcome));
    }
    return progress_;
}

BatchProgress run_batch(const std::vector<BatchJob>& jobs, unsigned threads,
                        const BatchReport& report) {
    BatchRun batch(jobs, report);
    return batch.run(threads);
}

}  // namespace pixveil::batch
