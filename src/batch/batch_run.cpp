// The batch's worker threads.
#include "batch/batch_run.h"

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

// Masks and writes one job; returns the error, or nothing when the file was written.
std::optional<std::string> process(const BatchJob& job) {
    if (!job.refusal.empty()) return job.refusal;
    std::string error;
    try {
        const std::optional<std::vector<uint8_t>> bytes =
            mask_picture_file(job.input, job.regions, job.extension, error);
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
    if (threads == 0) threads = usable_cores();
    threads = unsigned(std::min<size_t>(threads, std::max<size_t>(jobs.size(), 1)));

    std::mutex lock;
    BatchProgress progress;
    progress.total = jobs.size();
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            const std::optional<std::string> error = process(jobs[i]);
            const std::lock_guard<std::mutex> guard(lock);
            ++progress.done;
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
