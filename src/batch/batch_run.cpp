// The batch's worker threads.
#include "batch/batch_run.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "batch/batch_document.h"
#include "editing/usable_cores.h"
#include "fileio/atomic_file.h"

namespace pixveil::batch {

namespace {

// Masks and writes one job; returns the error, or nothing when the file was written, with
// `jpeg_kept` telling whether it kept a JPEG input's coefficients outside the mask.
std::optional<std::string> process(const BatchJob& job, bool& jpeg_kept) {
    if (!job.refusal.empty()) return job.refusal;
    std::string error;
    try {
        const std::optional<std::vector<uint8_t>> bytes = mask_picture_file(
            job.input, job.regions, job.extension,
            job.keep_metadata ? MetadataChoice::Kept : MetadataChoice::Essential, error,
            draw_stroke_key, &jpeg_kept);
        if (!bytes) return error;
        // Never written in place: an output is a complete new file or the old one untouched.
        if (!write_file_atomically(job.output, *bytes, error, InPlaceFallback::Refused))
            return error;
    } catch (const std::bad_alloc&) {
        return "not enough memory for this picture";
    }
    return std::nullopt;
}

}  // namespace

BatchProgress run_batch(const std::vector<BatchJob>& jobs, unsigned threads,
                        const BatchReport& report) {
    const unsigned cores = usable_cores();
    if (threads == 0) threads = cores;
    threads = unsigned(std::min<size_t>(threads, std::max<size_t>(jobs.size(), 1)));
    // Each file's own parallel steps (the mosaic, the PNG encoder, the detectors' grey copy)
    // get a part of the cores, so that they do not start a full set of threads per file.
    const unsigned share = (cores + threads - 1) / threads;

    std::mutex lock;
    BatchProgress progress;
    progress.total = jobs.size();
    std::atomic<size_t> next{0};
    auto work = [&] {
        const CoreShare part(share);
        // The text recogniser runs OpenMP teams of several threads, which the share does not
        // reach. A worker with fewer than four cores of its own runs them on itself: no level
        // of parallel regions may be active on this thread. (With the share, twelve screenshots
        // with --faces --text took half the time and half the processor time they took before.)
        if (share < 4) omp_set_max_active_levels(0);
        for (size_t i = next++; i < jobs.size(); i = next++) {
            bool jpeg_kept = false;
            const std::optional<std::string> error = process(jobs[i], jpeg_kept);
            const std::lock_guard<std::mutex> guard(lock);
            ++progress.done;
            if (!error && jpeg_kept) ++progress.jpeg_kept;
            if (error) {
                ++progress.failed;
                if (report.failed) report.failed(jobs[i], *error);
            }
            if (report.progress) report.progress(progress);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads: the same files, only slower
        }
    }
    work();
    for (std::thread& t : pool)
        t.join();
    return progress;
}

}  // namespace pixveil::batch
