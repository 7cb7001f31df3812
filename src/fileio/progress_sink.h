// How far a long piece of file work has come, told to whoever waits for it. A decoder or an
// encoder reports through a ProgressSpan, the share of the whole job that its step covers; the
// ProgressSink behind it passes the job's fraction on, rising only, at most about once per
// hundredth and always at the end, so reporting costs nothing a user could measure.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace pixveil {

// Told the job's fraction done, 0 to 1, rising.
using ProgressCallback = std::function<void(float fraction)>;

class ProgressSink {
  public:
    // Smallest rise passed on, except the last step to 1.
    static constexpr float kStep = 0.01f;

    ProgressSink() = default;  // passes nothing on
    explicit ProgressSink(ProgressCallback callback) : callback_(std::move(callback)) {}
    ProgressSink(const ProgressSink&) = delete;
    ProgressSink& operator=(const ProgressSink&) = delete;

    bool active() const { return static_cast<bool>(callback_); }

    // The job is `fraction` done. Ignored below what was told already, or less than kStep
    // above it unless it is 1. Not for several threads at once.
    void report(float fraction) {
        if (!callback_) return;
        if (fraction > 1.0f) fraction = 1.0f;
        if (fraction < last_ + kStep && (fraction < 1.0f || last_ >= 1.0f)) return;
        last_ = fraction;
        callback_(fraction);
    }

    // The job is done.
    void finish() { report(1.0f); }

  private:
    ProgressCallback callback_;
    float last_ = 0.0f;
};

// A share [begin, end] of a job's progress, which one step of the job reports into as a whole
// of its own. A default span reports nowhere. Cheap to copy.
class ProgressSpan {
  public:
    ProgressSpan() = default;
    explicit ProgressSpan(ProgressSink& sink) : sink_(sink.active() ? &sink : nullptr) {}
    ProgressSpan(ProgressSink& sink, float begin, float end)
        : sink_(sink.active() ? &sink : nullptr), begin_(begin), end_(end) {}

    bool active() const { return sink_ != nullptr; }

    // The part [from, to] of this span (both 0 to 1 of it) as a span of its own.
    ProgressSpan part(float from, float to) const {
        ProgressSpan inner = *this;
        inner.begin_ = begin_ + (end_ - begin_) * from;
        inner.end_ = begin_ + (end_ - begin_) * to;
        return inner;
    }

    // `done` of `total` units of this step are done.
    void report(uint64_t done, uint64_t total) const {
        if (sink_ == nullptr || total == 0) return;
        const float share = done >= total ? 1.0f : float(double(done) / double(total));
        sink_->report(begin_ + (end_ - begin_) * share);
    }
    void report(float share) const {
        if (sink_ != nullptr) sink_->report(begin_ + (end_ - begin_) * share);
    }

  private:
    ProgressSink* sink_ = nullptr;
    float begin_ = 0.0f;
    float end_ = 1.0f;
};

}  // namespace pixveil
