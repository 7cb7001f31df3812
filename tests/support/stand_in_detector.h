// A detector for the frame tests: answers what the test set for each kind, and, when told to
// hold, keeps its worker thread waiting until the test lets it go (or, unless told to ignore
// it, until the search is cancelled), so a test decides when a result comes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/detector.h"

namespace pixveil::test {

class StandInDetector final : public Detector {
  public:
    enum class OnCancel { Stop, CarryOn };

    struct Call {
        DetectionKind kind;
        std::string phrase;
        uint32_t picture_width;
    };

    void answer(DetectionKind kind, DetectionResult result) {
        std::lock_guard lock(mutex_);
        answers_[kind] = std::move(result);
    }

    // From now on searches wait for release() (or their cancel flag, with OnCancel::Stop).
    void hold(OnCancel on_cancel = OnCancel::Stop) {
        std::lock_guard lock(mutex_);
        held_ = true;
        on_cancel_ = on_cancel;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }

    // Blocks until `n` searches have begun.
    void wait_for_calls(size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return calls_.size() >= n; });
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // How many searches saw their cancel flag set.
    int cancelled_searches() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

    DetectionResult find(DetectionKind kind, const RgbaImage& picture, std::string_view phrase,
                         const CancelFlag& cancel) override {
        std::unique_lock lock(mutex_);
        calls_.push_back({kind, std::string(phrase), picture.width});
        changed_.notify_all();
        // The cancel flag is set without a notification; look at it now and then.
        const auto stop = [&] { return !held_ || (on_cancel_ == OnCancel::Stop && cancel.load()); };
        while (!changed_.wait_for(lock, std::chrono::milliseconds(1), stop)) {
        }
        if (cancel.load()) ++cancelled_;
        if (cancel.load() && on_cancel_ == OnCancel::Stop) {
            return {DetectionOutcome::Cancelled, {}, {}};
        }
        return answers_[kind];
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<DetectionKind, DetectionResult> answers_;
    std::vector<Call> calls_;
    bool held_ = false;
    OnCancel on_cancel_ = OnCancel::Stop;
    int cancelled_ = 0;
};

}  // namespace pixveil::test
