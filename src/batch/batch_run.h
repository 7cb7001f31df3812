// Running planned jobs on several threads: each picture is masked, encoded and written
// atomically on one thread; a failure is reported and the other files go on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_plan.h"

namespace pixveil::batch {

struct BatchProgress {
    size_t done = 0;  // written or failed so far
    size_t failed = 0;
    size_t total = 0;
    // Written as JPEG from a JPEG input's own coefficients, kept outside the mask.
    size_t jpeg_kept = 0;
};

struct BatchReport {
    // Called for each file that was refused or failed, with the reason; from any thread, but
    // never from two at once.
    std::function<void(const BatchJob&, const std::string& error)> failed;
    // Called after each file, under the same lock.
    std::function<void(const BatchProgress&)> progress;
};

// Runs every job (refused ones only count as failed) on `threads` threads (0: one per hardware
// thread). Returns the final counts.
BatchProgress run_batch(const std::vector<BatchJob>& jobs, unsigned threads,
                        const BatchReport& report);

}  // namespace pixveil::batch
