// The detection worker; see detection_job.h.
#include "shell/detection_job.h"

#include <new>
#include <utility>

#include "fileio/escaped_text.h"

namespace pixveil {

// cancel() moves a current search into retired_, so the one loop covers it too. Destroying a
// std::thread that is still joinable would end the process.
DetectionJob::~DetectionJob() {
    cancel();
    for (Run& run : retired_)
        if (run.thread.joinable()) run.thread.join();
}

// The worker keeps only a reference to `detector`, which must therefore outlive the thread,
// cancelled or not.
void DetectionJob::start(Detector& detector, DetectionRequest request, RgbaImage picture,
                         std::function<void()> wake) {
    cancel();
    reap_retired();
    auto shared = std::make_shared<Shared>();
    shared->request = std::move(request);
    auto run = std::make_unique<Run>();
    run->shared = shared;
    run->thread =
        std::thread([&detector, shared, picture = std::move(picture), wake = std::move(wake)]() {
            DetectionResult result;
            try {
                result = detector.find(shared->request.kind, picture, shared->request.phrase,
                                       shared->cancel);
            } catch (const std::bad_alloc&) {
                // Caught ahead of std::exception, its base class, which would otherwise report it
                // as Failed.
                result = {DetectionOutcome::OutOfMemory, {}, {}};
            } catch (const std::exception& e) {
                result = {DetectionOutcome::Failed, {}, escaped_text(e.what())};
            }
            shared->result = std::move(result);
            // The release store pairs with the acquire loads of `done`, making the result visible
            // to the frame; `wake` comes after it, so the woken frame finds the search finished.
            shared->done.store(true, std::memory_order_release);
            if (wake) wake();
        });
    current_ = std::move(run);
}

void DetectionJob::cancel() {
    if (!current_) return;
    current_->shared->cancel.store(true, std::memory_order_relaxed);
    // The thread is kept for a later join, so cancelling doesn't block the frame.
    retired_.push_back(std::move(*current_));
    current_.reset();
}

std::optional<FinishedDetection> DetectionJob::take_finished() {
    reap_retired();
    if (!current_ || !current_->shared->done.load(std::memory_order_acquire)) return std::nullopt;
    // Already joined if wait_until_done ran before; that function leaves current_ in place so the
    // result can still be taken here.
    if (current_->thread.joinable()) current_->thread.join();
    FinishedDetection finished{std::move(current_->shared->request),
                               std::move(current_->shared->result)};
    current_.reset();
    return finished;
}

void DetectionJob::wait_until_done() {
    if (current_ && current_->thread.joinable()) current_->thread.join();
    for (Run& run : retired_)
        if (run.thread.joinable()) run.thread.join();
    retired_.clear();
}

void DetectionJob::reap_retired() {
    std::erase_if(retired_, [](Run& run) {
        if (!run.shared->done.load(std::memory_order_acquire)) return false;
        run.thread.join();
        return true;
    });
}

}  // namespace pixveil
