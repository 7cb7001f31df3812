// A detection running off the frame loop: one search at a time on a worker thread of its own,
// on a copy of the picture, with a cancel flag and a wake-up call for the idle event loop when
// it is done. The frame takes the result when it comes; nothing waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "detection/detection_result.h"
#include "editing/rgba_image.h"
#include "shell/detector.h"

namespace pixveil {

// What was asked for, and of which picture (the document's picture serial at the start).
struct DetectionRequest {
    DetectionKind kind = DetectionKind::Faces;
    std::string phrase;
    uint64_t picture_serial = 0;
};

struct FinishedDetection {
    DetectionRequest request;
    DetectionResult result;
};

class DetectionJob {
  public:
    DetectionJob() = default;
    DetectionJob(const DetectionJob&) = delete;
    DetectionJob& operator=(const DetectionJob&) = delete;
    // Cancels every search still running and waits for their threads.
    ~DetectionJob();

    // Starts searching `picture` (the job's own copy) on a new thread; `wake` is called from
    // that thread once the result is ready. A search still running is cancelled first and its
    // result is never reported. Throws std::system_error when no thread can be started.
    void start(Detector& detector, DetectionRequest request, RgbaImage picture,
               std::function<void()> wake);

    // A search was started and its result not yet taken (nor cancelled).
    bool running() const { return current_ != nullptr; }

    // Stops the running search: it is told to stop, and its result is never reported.
    void cancel();

    // The running search's result once its thread is done; none before (or without one).
    std::optional<FinishedDetection> take_finished();

    // Blocks until the threads of the running search and of every cancelled one are done (for
    // tests and drivers).
    void wait_until_done();

  private:
    // What the worker thread and the frame share: the worker writes the result, then sets
    // `done`; the frame reads the result only after seeing `done`.
    struct Shared {
        CancelFlag cancel{false};
        std::atomic<bool> done{false};
        DetectionRequest request;
        DetectionResult result;
    };
    struct Run {
        std::shared_ptr<Shared> shared;
        std::thread thread;
    };

    // Joins the cancelled searches whose threads have finished.
    void reap_retired();

    std::unique_ptr<Run> current_;
    std::vector<Run> retired_;  // cancelled, maybe still running
};

}  // namespace pixveil
